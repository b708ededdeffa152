#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

// A sound server of our own: one null sink (standing in for a sound card) in a private runtime
// folder, reachable only through its socket there. Either PulseAudio itself, or PipeWire with its
// session manager and its PulseAudio layer, as current desktops run it; clients speak the
// PulseAudio protocol to both. Clients in this process find it once `useFromThisProcess()` has
// pointed PULSE_SERVER at it.
class PrivateSoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    struct Sink {
        int rate = 48000;
        int channels = 2;
    };

    // `folder` must exist and be private to the caller; the server's sockets and state go there.
    explicit PrivateSoundServer(const QString &folder) : PrivateSoundServer(folder, Sink{48000, 2}) {}
    PrivateSoundServer(const QString &folder, Sink sink, Kind kind = Kind::PulseAudio);
    ~PrivateSoundServer();

    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Whether this machine has the programs of that kind of server at all.
    static bool available(Kind kind = Kind::PulseAudio);
    // "PulseAudio" or "PipeWire".
    static QString kindName(Kind kind);

    // Starts the server and waits until it answers with its sink as the default output; false
    // (with the reason) when it does not.
    bool start(QString *error = nullptr);
    // Ends the server (every process of it) the hard way, as a crash would.
    void kill();
    bool running() const;

    Kind kind() const { return serverKind; }
    // "unix:<socket>" of the PulseAudio protocol.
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
    bool control(const QStringList &arguments, QByteArray *output, QString *error) const;
    bool startPulseAudio(QString *error);
    bool startPipeWire(QString *error);
    // Starts `program` with the server's environment, its errors logged to `<name>.log`.
    QProcess *launch(const QString &program, const QStringList &arguments, const QString &name, QString *error);
    // Waits until `path` exists while every process started so far runs.
    bool waitForSocket(const QString &path, QString *error);
    bool waitUntilAnswering(QString *error);
    bool defaultSinkIsOurs() const;
    bool writeFile(const QString &path, const QByteArray &contents, QString *error) const;
    QProcessEnvironment serverEnvironment() const;
    QProcessEnvironment clientEnvironment() const;

    QString folder;
    Sink sinkFormat;
    Kind serverKind;
    QString busAddress;
    // In the order they were started; ended in reverse.
    std::vector<std::unique_ptr<QProcess>> processes;
    std::unique_ptr<QProcess> recorder;
    QString recordingPath;
    QHash<QString, QByteArray> addedSinks;  // name -> module index
};
