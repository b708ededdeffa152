#pragma once

#include <QObject>
#include <QString>
#include <memory>

// Plays one audio file for previewing. Main thread only.
// (Contract shared by the scanner and the windows; the audio module implements it.)
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    // Fails (nullptr, with the reason in `error`) unless the file opens and its first audio frame decodes.
    static std::unique_ptr<AudioPlayer> create(const QString &path, QString *error = nullptr);
    // The same test as `create`, without any output: "can this file be previewed". Any thread.
    static bool canPlay(const QString &path);

    ~AudioPlayer() override;

    bool play();                 // false when playback did not start
    void pause();                // keeps the position
    void stop();
    bool isPlaying() const;
    double currentTime() const;  // seconds
    void setCurrentTime(double seconds);
    double duration() const;     // seconds
    double volume() const;
    void setVolume(double volume);
    int numberOfLoops() const;
    void setNumberOfLoops(int loops);  // -1 repeats until stopped

signals:
    // Playback reached the end (after the last loop). Delivered on the main thread.
    void finished();

protected:
    AudioPlayer() = default;
};
