// Previews through the real output path on a sound server of the test's own, once on PulseAudio
// and once on PipeWire with its PulseAudio layer (what current desktops run): a null sink whose
// monitor is recorded and compared with the file's decoded samples, the server going away
// mid-preview (tried again with a back-off, every sink freed), a server that appears later, and
// previews routed to a chosen sink that then disappears.
#include "AudioEncoder.h"
#include "AudioFile.h"
#include "AudioPlayer.h"
#include "PrivateSoundServer.h"
#include "ServerRetry.h"
#include "SinkOutput.h"
#include "TestSupport.h"
#include "WavWriter.h"

#include "../player/ManualClock.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QString kCatalogSound = QStringLiteral(QUORL_RESOURCE_DIR "/sounds/whoosh_short.wav");

// Interleaved float frames.
struct Samples {
    std::vector<float> data;
    int channels = 0;
    qint64 frames() const { return channels ? qint64(data.size()) / channels : 0; }
    float at(qint64 frame, int channel) const { return data[size_t(frame * channels + channel)]; }
};

Samples decodeAll(const QString &path)
{
    Samples out;
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return out;
    out.channels = file->channelCount();
    AudioBuffer buffer(out.channels, AudioFile::kBlockFrames);
    while (file->read(buffer) && buffer.frameLength > 0) {
        for (qint64 i = 0; i < buffer.frameLength; ++i)
            for (int c = 0; c < out.channels; ++c)
                out.data.push_back(buffer.channels[size_t(c)][size_t(i)]);
    }
    return out;
}

Samples fromRaw(const QByteArray &raw, int channels)
{
    Samples out;
    out.channels = channels;
    out.data.resize(size_t(raw.size()) / sizeof(float) / size_t(channels) * size_t(channels));
    std::memcpy(out.data.data(), raw.constData(), out.data.size() * sizeof(float));
    return out;
}

// The span of frames whose level exceeds a faint threshold: [first, last], or {-1, -1}.
std::pair<qint64, qint64> audibleSpan(const Samples &s)
{
    constexpr float kThreshold = 1e-3f;
    qint64 first = -1, last = -1;
    for (qint64 f = 0; f < s.frames(); ++f) {
        for (int c = 0; c < s.channels; ++c) {
            if (std::abs(s.at(f, c)) > kThreshold) {
                if (first < 0)
                    first = f;
                last = f;
            }
        }
    }
    return {first, last};
}

// The longest run of silent frames between `first` and `last`.
qint64 longestSilence(const Samples &s, qint64 first, qint64 last)
{
    qint64 longest = 0, run = 0;
    for (qint64 f = first; f <= last; ++f) {
        bool silent = true;
        for (int c = 0; c < s.channels && silent; ++c)
            silent = std::abs(s.at(f, c)) < 1e-4f;
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Normalised correlation of `reference` with `recording` shifted by `offset` frames.
double correlation(const Samples &reference, const Samples &recording, qint64 offset)
{
    double both = 0, ref = 0, rec = 0;
    for (qint64 f = 0; f < reference.frames(); ++f) {
        const qint64 g = f + offset;
        for (int c = 0; c < reference.channels; ++c) {
            const double a = reference.at(f, c);
            const double b = (g >= 0 && g < recording.frames()) ? recording.at(g, c) : 0.0;
            both += a * b;
            ref += a * a;
            rec += b * b;
        }
    }
    return (ref > 0 && rec > 0) ? both / std::sqrt(ref * rec) : 0.0;
}

class SoundServerTest : public ::testing::TestWithParam<PrivateSoundServer::Kind> {
protected:
    void SetUp() override
    {
        if (!PrivateSoundServer::available(GetParam()))
            GTEST_SKIP() << PrivateSoundServer::kindName(GetParam()).toStdString() << " is not installed";
        ASSERT_TRUE(folder.isValid());
    }

    // A server whose sink runs at `path`'s own rate and channel count, so nothing is resampled.
    // One that cannot start on this machine skips the test.
    void startServerFor(const Samples &reference, int rate)
    {
        server = std::make_unique<PrivateSoundServer>(folder.path(), PrivateSoundServer::Sink{rate, reference.channels},
                                                      GetParam());
        QString error;
        if (!server->start(&error))
            GTEST_SKIP() << PrivateSoundServer::kindName(GetParam()).toStdString() << " did not start: " << error.toStdString();
        server->useFromThisProcess();
        ASSERT_TRUE(waitUntil([] { return !QMediaDevices::defaultAudioOutput().isNull(); }, 15000))
            << "Qt did not see the private server's sink";
    }

    // A private server with a stereo sink at `rate`, and a stereo tone of `frames` frames at that
    // rate in the test folder, named `name`, for it to play; skips when the server cannot start.
    void startWithTone(const QString &name, int rate, qint64 frames, QString *path)
    {
        *path = folder.filePath(name);
        ASSERT_TRUE(WavWriter::writeBytes(*path, WavWriter::floatWav(rate, 2, frames, AudioEncoder::tone)));
        Samples shape;
        shape.channels = 2;
        startServerFor(shape, rate);
    }

    // A player that got through to the device, or nothing after `timeoutMs`. With a retry on
    // `clock`, each attempt first moves that clock past the longest wait.
    static std::unique_ptr<AudioPlayer> playOnDevice(const QString &path, int timeoutMs,
                                                     const AudioPlayer::Options &options = {},
                                                     ManualClock *clock = nullptr)
    {
        std::unique_ptr<AudioPlayer> player;
        waitUntil([&] {
            if (clock)
                clock->advance(double(ServerRetry::kLongestWaitMs) / 1000);
            player = AudioPlayer::create(path, options);
            if (player && player->play() && player->usesDevice())
                return true;
            player.reset();
            return false;
        }, timeoutMs);
        return player;
    }

    QTemporaryDir folder;
    std::unique_ptr<PrivateSoundServer> server;
};

// One preview of `path` recorded from the sink's monitor.
struct Take {
    Samples recording;
    AudioOutputStats stats;
};

TEST_P(SoundServerTest, ACatalogSoundReachesTheSinkSampleForSample)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(kCatalogSound);
    ASSERT_TRUE(file);
    const int rate = int(file->sampleRate());
    const Samples reference = decodeAll(kCatalogSound);
    ASSERT_GT(reference.frames(), rate / 10);
    ASSERT_NO_FATAL_FAILURE(startServerFor(reference, rate));
    if (IsSkipped())
        return;

    auto record = [&](Take &take) {
        QString error;
        ASSERT_TRUE(server->startRecording(&error)) << error.toStdString();
        std::unique_ptr<AudioPlayer> player = playOnDevice(kCatalogSound, 15000);
        ASSERT_TRUE(player);
        ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 30000));
        take.stats = player->outputStats();
        take.recording = fromRaw(server->stopRecording(), reference.channels);
    };
    const auto [refFirst, refLast] = audibleSpan(reference);
    ASSERT_GE(refFirst, 0);
    // How closely a take follows the file: aligned on the first audible frame, then the best
    // match a little either side (-1 when the monitor recorded only silence).
    auto likeness = [&](const Take &recorded) {
        const qint64 recFirst = audibleSpan(recorded.recording).first;
        if (recFirst < 0)
            return -1.0;
        double bestCorrelation = -1;
        for (qint64 offset = recFirst - refFirst - 64; offset <= recFirst - refFirst + 64; ++offset)
            bestCorrelation = std::max(bestCorrelation, correlation(reference, recorded.recording, offset));
        return bestCorrelation;
    };
    // Underruns are the latency benchmark's business: on a machine busy with other tests the
    // buffer may run dry once, which inserts a gap; and PipeWire's monitor now and then loses a
    // quantum of what it records. Such a take is recorded again: a preview that does not play
    // the file sample for sample fails every take.
    Take take;
    double bestCorrelation = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        record(take);
        if (HasFatalFailure())
            break;
        bestCorrelation = likeness(take);
        if (take.stats.underruns == 0 && bestCorrelation >= 0.99)
            break;
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(take.stats.underruns, 0) << "every take had an underrun";
    // The device buffer stays short: at most 50 ms, whatever the server made of the request.
    EXPECT_GT(take.stats.bufferFrames, 0);
    EXPECT_LE(take.stats.bufferFrames, qint64(0.050 * rate));
    EXPECT_GE(take.stats.firstWriteNs, take.stats.startedNs);

    const Samples &recording = take.recording;
    const auto [recFirst, recLast] = audibleSpan(recording);
    ASSERT_GE(recFirst, 0) << "the monitor recorded only silence";
    EXPECT_GE(bestCorrelation, 0.99);
    EXPECT_LE(std::abs((recLast - recFirst) - (refLast - refFirst)), take.stats.bufferFrames)
        << "recorded " << (recLast - recFirst) << " audible frames, the file has " << (refLast - refFirst);
}

TEST_P(SoundServerTest, TheServerGoingAwayMidPreviewAndComingBack)
{
    const int rate = 48000;
    QString path;
    ASSERT_NO_FATAL_FAILURE(startWithTone(QStringLiteral("long.wav"), rate, 5 * rate, &path));
    if (IsSkipped())
        return;

    std::unique_ptr<AudioPlayer> player = playOnDevice(path, 15000);
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.2; }));

    server->kill();
    // The preview leaves the vanished device and carries on silently from where it was.
    ASSERT_TRUE(waitUntil([&] { return !player->usesDevice(); }, 15000));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GT(player->currentTime(), 0.15);
    player.reset();

    // With no server the next preview plays into nothing, at once.
    std::unique_ptr<AudioPlayer> next = AudioPlayer::create(path);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->play());
    EXPECT_FALSE(next->usesDevice());
    next.reset();

    // A server that appears later is used by a later preview.
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    std::unique_ptr<AudioPlayer> later = playOnDevice(path, 20000);
    ASSERT_TRUE(later) << "no preview reached the restarted server";
    EXPECT_GE(later->outputStats().firstWriteNs, 0);
}

TEST_P(SoundServerTest, WhileTheServerIsAwayItIsTriedWithABackOffAndEverySinkIsFreed)
{
    const int rate = 48000;
    QString path;
    ASSERT_NO_FATAL_FAILURE(startWithTone(QStringLiteral("long.wav"), rate, 5 * rate, &path));
    if (IsSkipped())
        return;
    ManualClock clock;
    AudioPlayer::Options options;
    options.retry = std::make_shared<ServerRetry>(clock.function());

    std::unique_ptr<AudioPlayer> player = playOnDevice(path, 15000, options, &clock);
    ASSERT_TRUE(player);
    server->kill();
    ASSERT_TRUE(waitUntil([&] { return !player->usesDevice(); }, 15000));
    player.reset();
    const int sinksBefore = SinkOutput::sinksAlive();

    // Space pressed again and again while the server is away: each preview plays into nothing,
    // and none makes a sink until the wait is over; then one tries, and the wait doubles.
    auto previewMany = [&] {
        for (int i = 0; i < 40; ++i) {
            std::unique_ptr<AudioPlayer> next = AudioPlayer::create(path, options);
            ASSERT_TRUE(next);
            EXPECT_TRUE(next->play());
            EXPECT_FALSE(next->usesDevice());
            next.reset();
            QCoreApplication::processEvents();
        }
    };
    previewMany();
    EXPECT_LE(SinkOutput::sinksAlive(), sinksBefore) << "previews made sinks while waiting";
    EXPECT_EQ(options.retry->waitMs(), ServerRetry::kFirstWaitMs);
    clock.advance(double(ServerRetry::kFirstWaitMs) / 1000);
    previewMany();
    EXPECT_LE(SinkOutput::sinksAlive(), sinksBefore + 1) << "more than one try after the wait";
    EXPECT_EQ(options.retry->waitMs(), 2 * ServerRetry::kFirstWaitMs);

    // Every sink goes: at once when it never reached the server, after a while when it did.
    EXPECT_TRUE(waitUntil([] { return SinkOutput::sinksAlive() == 0; }, 3 * SinkOutput::kRetireMs))
        << SinkOutput::sinksAlive() << " sinks left";
}

TEST_P(SoundServerTest, AMainThreadHeldUpMidPreviewLeavesNoGap)
{
    // A window busy painting, or a machine busy with other work, holds the main thread up for
    // longer than the server's own buffer lasts; the sound must go on without a gap.
    const int rate = 48000;
    QString path;
    ASSERT_NO_FATAL_FAILURE(startWithTone(QStringLiteral("tone.wav"), rate, rate, &path));
    if (IsSkipped())
        return;
    // A first preview, not recorded: a fresh PipeWire graph may still settle (its quantum, its
    // links) while the first stream starts, and drop a quantum of its own then.
    std::unique_ptr<AudioPlayer> warmUp = playOnDevice(path, 15000);
    ASSERT_TRUE(warmUp);
    ASSERT_TRUE(waitUntil([&] { return !warmUp->isPlaying(); }, 30000));
    warmUp.reset();
    QString error;
    ASSERT_TRUE(server->startRecording(&error)) << error.toStdString();
    std::unique_ptr<AudioPlayer> player = playOnDevice(path, 15000);
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.3; }));
    QThread::msleep(120);
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 30000));
    const AudioOutputStats stats = player->outputStats();
    const Samples recording = fromRaw(server->stopRecording(), 2);
    EXPECT_EQ(stats.underruns, 0);
    const auto [first, last] = audibleSpan(recording);
    ASSERT_GE(first, 0) << "the monitor recorded only silence";
    // PipeWire's graph now and then loses one quantum (256 or 512 frames here) in the monitor's
    // recording, also with no hold and after a first preview; what a held-up main thread did
    // before is a gap of the whole hold (120 ms), which both allowances still catch.
    const qint64 allowance = GetParam() == PrivateSoundServer::Kind::PipeWire ? 1024 : rate / 1000;
    EXPECT_LT(longestSilence(recording, first, last), allowance) << "a gap in the sound";
    EXPECT_NEAR(double(last - first), double(rate), rate / 100.0 + double(allowance))
        << "the second of sound did not last a second";
}

bool listsOutput(const QByteArray &id)
{
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    return std::any_of(outputs.begin(), outputs.end(), [&](const QAudioDevice &device) { return device.id() == id; });
}

TEST_P(SoundServerTest, PreviewsGoToTheChosenDeviceAndToTheDefaultOnceItIsGone)
{
    const int rate = 48000;
    QString path;
    ASSERT_NO_FATAL_FAILURE(startWithTone(QStringLiteral("tone.wav"), rate, rate / 2, &path));
    if (IsSkipped())
        return;
    const QString second = QStringLiteral("quorl_second");
    QString error;
    ASSERT_TRUE(server->addSink(second, &error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return listsOutput(second.toUtf8()); }, 15000)) << "Qt did not see the second sink";

    AudioPlayer::Options options;
    options.deviceId = second.toUtf8();
    // One preview to its end, recorded from `sink`'s monitor.
    auto recordOn = [&](const QString &sink, QByteArray *usedDevice, bool *fellBack) {
        QString why;
        EXPECT_TRUE(server->startRecording(&why, sink)) << why.toStdString();
        std::unique_ptr<AudioPlayer> player = playOnDevice(path, 15000, options);
        EXPECT_TRUE(player);
        if (player) {
            *usedDevice = player->deviceId();
            *fellBack = player->chosenDeviceMissing();
            EXPECT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 30000));
        }
        return audibleSpan(fromRaw(server->stopRecording(), 2)).first >= 0;
    };

    QByteArray used;
    bool fellBack = true;
    EXPECT_TRUE(recordOn(second, &used, &fellBack)) << "nothing reached the chosen sink";
    EXPECT_EQ(used, second.toUtf8());
    EXPECT_FALSE(fellBack);

    // The chosen card unplugged: the next preview goes to the default and says so.
    ASSERT_TRUE(server->removeSink(second, &error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !listsOutput(second.toUtf8()); }, 15000));
    used.clear();
    fellBack = false;
    EXPECT_TRUE(recordOn(PrivateSoundServer::sinkName(), &used, &fellBack)) << "nothing reached the default sink";
    EXPECT_EQ(used, PrivateSoundServer::sinkName().toUtf8());
    EXPECT_TRUE(fellBack);
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest,
                         ::testing::Values(PrivateSoundServer::Kind::PulseAudio, PrivateSoundServer::Kind::PipeWire),
                         [](const ::testing::TestParamInfo<PrivateSoundServer::Kind> &info) {
                             return PrivateSoundServer::kindName(info.param).toStdString();
                         });

} // namespace
