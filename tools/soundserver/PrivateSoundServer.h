#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <memory>

// A PulseAudio server of our own: one null sink (standing in for a sound card) in a private
// runtime folder, reachable only through its socket there. Clients in this process find it
// once `useFromThisProcess()` has pointed PULSE_SERVER at it.
class PrivateSoundServer {
public:
    struct Sink {
        int rate = 48000;
        int channels = 2;
    };

    // `folder` must exist and be private to the caller; the server's socket and state go there.
    explicit PrivateSoundServer(const QString &folder) : PrivateSoundServer(folder, Sink{48000, 2}) {}
    PrivateSoundServer(const QString &folder, Sink sink);
    ~PrivateSoundServer();

    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Whether this machine has the server programs at all.
    static bool available();

    // Starts the server and waits until it answers; false (with the reason) when it does not.
    bool start(QString *error = nullptr);
    // Ends the server the hard way, as a crash would.
    void kill();
    bool running() const;

    // "unix:<folder>/native"
    QString address() const;
    // Sets PULSE_SERVER (and a client configuration that never spawns a server of its own) for
    // this process and the programs it starts.
    void useFromThisProcess() const;

    // Records a null sink's monitor (the default one unless named) as raw float samples at the
    // sink's rate and channels until `stopRecording()`.
    bool startRecording(QString *error = nullptr, const QString &sink = sinkName());
    QByteArray stopRecording();

    // A further null sink in the same format, standing in for a second sound card; removing it
    // is a card unplugged.
    bool addSink(const QString &name, QString *error = nullptr);
    bool removeSink(const QString &name, QString *error = nullptr);

    const Sink &sink() const { return sinkFormat; }
    // The sink's name on the server.
    static QString sinkName();

private:
    bool answers() const;
    bool control(const QStringList &arguments, QByteArray *output, QString *error) const;
    QProcessEnvironment clientEnvironment() const;

    QString folder;
    Sink sinkFormat;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> recorder;
    QString recordingPath;
    QHash<QString, QByteArray> addedSinks;  // name -> module index
};
