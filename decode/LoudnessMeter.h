#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

struct AudioBuffer;

// Integrated loudness after ITU-R BS.1770-4 (EBU R128), fed block by block as a file decodes:
// each channel through the K-weighting pre-filter (a high shelf, then the RLB high-pass), the
// mean squares over 400 ms blocks that overlap by 75 %, weighted per channel and summed, then
// gated at -70 LUFS and at 10 LU below the loudness of what passed that gate.
class LoudnessMeter {
public:
    // One second-order section, normalised so that a0 = 1.
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    // The two stages of the K-weighting filter at `sampleRate`. The Recommendation states them
    // for 48 kHz only; the analogue shelf and high-pass they come from are mapped to any rate
    // through the bilinear transform, which gives the stated coefficients back at 48 kHz.
    static Biquad shelfStage(double sampleRate);
    static Biquad highPassStage(double sampleRate);
    // Each channel's weight in the default channel order (FFmpeg's: L R C LFE and then the
    // surrounds): 1 for front channels, 1.41 for the surrounds of 5.0 and 5.1, 0 for the LFE.
    static std::vector<double> channelWeights(int channelCount);

    LoudnessMeter(double sampleRate, int channelCount);

    // Measures the `frameLength` frames of `buffer` (planar, `channelCount` channels).
    void add(const AudioBuffer &buffer);
    // In LUFS; nothing when no frame was measured or every block lies below the absolute gate
    // (silence). A sound shorter than one 400 ms block is measured as one block of its length.
    std::optional<double> integratedLoudness() const;

private:
    // The channels that count (a weight above 0), two by two, filtered side by side; a lone
    // last channel is paired with silence.
    struct ChannelPair {
        int channels[2] = {-1, -1};
        double weights[2] = {0, 0};
        // Transposed direct form II states, each for both channels: the shelf's two, then the
        // high-pass's two.
        double state[4][2] = {};
    };
    // Frames from the start to the start of the 100 ms step `index`.
    qint64 stepStart(qint64 index) const;

    qint64 rate = 0;
    Biquad shelf;
    Biquad highPass;
    int channelCount = 0;
    std::vector<ChannelPair> pairs;
    std::vector<float> silence;
    // Sum over channels of weight × squared K-weighted samples, one entry per completed 100 ms
    // step: a gating block is four consecutive steps.
    std::vector<double> steps;
    double pending = 0;       // the same sum over the step under way
    qint64 measured = 0;      // frames fed so far
};
