/*
 * Runs a sound server as child processes whose files all lie in one folder. Starting writes the
 * configuration, launches the daemons in order, polls for their sockets and finally asks pactl for
 * the default sink; a failure at any point tears everything down again. The list of processes is
 * shared by all of this: launching appends to it, the waits watch it for early exits, and killing
 * empties it. Recording is a separate client process that writes the sink's monitor to a file,
 * which is read back once that process has ended. Calls block until their step succeeds or fails.
 */
#include "PrivateSoundServer.h"

#include "PipeWireSetup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>

namespace {

// Limits each wait, not the whole start: PipeWire goes through several waits in turn, so a failing
// start can take longer than ten seconds.
constexpr int kStartTimeoutMs = 10000;

bool installed(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

} // namespace

// The path is made absolute because the children run with the folder as their working directory,
// where a relative path would point somewhere else.
PrivateSoundServer::PrivateSoundServer(const QString &f, Sink s, Kind k)
    : folder(QDir(f).absolutePath()), sinkFormat(s), serverKind(k)
{
    recordingPath = folder + QStringLiteral("/monitor.raw");
}

PrivateSoundServer::~PrivateSoundServer()
{
    // The recorder is not in the process list, so kill() would leave it running.
    if (recorder) {
        recorder->kill();
        recorder->waitForFinished();
    }
    kill();
}

// Looks the programs up on the PATH without running them, so a true result does not promise that
// the server will start.
bool PrivateSoundServer::available(Kind kind)
{
    // The clients that talk to either kind: pactl to ask, parec to record the monitor.
    if (!installed("parec") || !installed("pactl"))
        return false;
    if (kind == Kind::PulseAudio)
        return installed("pulseaudio");
    return installed("pipewire") && installed("pipewire-pulse") && installed("wireplumber") && installed("dbus-daemon");
}

QString PrivateSoundServer::kindName(Kind kind)
{
    return kind == Kind::PulseAudio ? QStringLiteral("PulseAudio") : QStringLiteral("PipeWire");
}

QString PrivateSoundServer::sinkName()
{
    return QStringLiteral("quorl_null");
}

QString PrivateSoundServer::address() const
{
    // pipewire-pulse listens in the "pulse" folder of its runtime folder, as on a desktop.
    if (serverKind == Kind::PipeWire)
        return QStringLiteral("unix:") + folder + QStringLiteral("/pulse/native");
    return QStringLiteral("unix:") + folder + QStringLiteral("/native");
}

QProcessEnvironment PrivateSoundServer::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), folder + QStringLiteral("/client.conf"));
    return environment;
}

QProcessEnvironment PrivateSoundServer::serverEnvironment() const
{
    // Everything the servers look up lies in the folder: their runtime files, their state and
    // configuration, the bus; nothing reaches the user's session or sound server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = folder + QStringLiteral("/home");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), folder + QStringLiteral("/client.conf"));
    // After useFromThisProcess() this process's own environment holds PULSE_SERVER, which the
    // servers would otherwise inherit.
    for (const char *name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // Empty under PulseAudio, and also while dbus-daemon itself is being launched. The PipeWire
    // programs started after it get the private bus.
    if (busAddress.isEmpty())
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return environment;
}

// Changes the environment of the whole process, so call it before creating the clients that should
// use this server.
void PrivateSoundServer::useFromThisProcess() const
{
    qputenv("PULSE_SERVER", address().toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", (folder + QStringLiteral("/client.conf")).toLocal8Bit());
}

// A partial write counts as failure. If the parent folder could not be made, opening the file
// fails and reports it.
bool PrivateSoundServer::writeFile(const QString &path, const QByteArray &contents, QString *error) const
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size())
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1").arg(path);
    return false;
}

// Success means only that the program was started, not that it is listening yet; callers wait for
// its socket where they need it. The returned pointer belongs to the process list and dies with
// kill(). A program that fails to start is never added to the list.
QProcess *PrivateSoundServer::launch(const QString &program, const QStringList &arguments, const QString &name,
                                     QString *error)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(serverEnvironment());
    process->setWorkingDirectory(folder);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(folder + QLatin1Char('/') + name + QStringLiteral(".log"));
    process->start(program, arguments);
    if (!process->waitForStarted(kStartTimeoutMs)) {
        if (error)
            *error = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
        return nullptr;
    }
    processes.push_back(std::move(process));
    return processes.back().get();
}

// Needs at least one launched process, since the loop pauses on the last one. Gives up as soon as
// any process has exited rather than waiting out the deadline.
bool PrivateSoundServer::waitForSocket(const QString &path, QString *error)
{
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        for (const auto &process : processes) {
            if (process->state() != QProcess::Running) {
                if (error)
                    *error = QStringLiteral("%1 exited; see the logs in %2").arg(process->program(), folder);
                return false;
            }
        }
        if (QFileInfo(path).exists())
            return true;
        // Doubles as the pause between checks: up to 20 ms, cut short if the newest process ends.
        processes.back()->waitForFinished(20);
    }
    if (error)
        *error = QStringLiteral("no socket %1 within %2 ms").arg(path).arg(kStartTimeoutMs);
    return false;
}

// Any failure of pactl counts as "not yet", so the caller can simply ask again. The output is
// trimmed because pactl ends it with a newline.
bool PrivateSoundServer::defaultSinkIsOurs() const
{
    QProcess info;
    info.setProcessEnvironment(clientEnvironment());
    info.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
    return info.waitForFinished(kStartTimeoutMs) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0
           && QString::fromUtf8(info.readAllStandardOutput()).trimmed() == sinkName();
}

bool PrivateSoundServer::waitUntilAnswering(QString *error)
{
    // The server is ready once its socket answers with our sink as the default output (under
    // PipeWire the session manager picks the default a moment after the sink appears).
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (!running()) {
            if (error)
                *error = QStringLiteral("%1 exited; see the logs in %2").arg(kindName(serverKind), folder);
            return false;
        }
        // Dropping the five characters of "unix:" leaves the socket's path. Checking for the file
        // first avoids running pactl while nothing can answer.
        if (QFileInfo::exists(address().mid(5)) && defaultSinkIsOurs())
            return true;
        processes.back()->waitForFinished(20);
    }
    if (error)
        *error = QStringLiteral("%1 did not answer with its sink within %2 ms").arg(kindName(serverKind)).arg(kStartTimeoutMs);
    return false;
}

bool PrivateSoundServer::start(QString *error)
{
    // A server that is fully up is kept. If even one of its processes has died, the rest are
    // killed and everything starts afresh.
    if (running())
        return true;
    kill();
    QDir().mkpath(folder + QStringLiteral("/home"));
    // The folder serves as XDG_RUNTIME_DIR, which must be accessible to its owner alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The chain stops at the first failure, so the error describes that step. client.conf comes
    // first because the pactl calls in the last step are pointed at it.
    const bool started = writeFile(folder + QStringLiteral("/client.conf"), "autospawn = no\n", error)
                         && (serverKind == Kind::PulseAudio ? startPulseAudio(error) : startPipeWire(error))
                         && waitUntilAnswering(error);
    if (!started)
        kill();
    return started;
}

// Generates a startup script that opens the socket, creates the sink and then makes it the
// default; the sink must exist before the last command. There is no wait for the socket here, as
// start() goes on to waitUntilAnswering().
bool PrivateSoundServer::startPulseAudio(QString *error)
{
    const QString script = folder + QStringLiteral("/default.pa");
    const QByteArray commands =
        QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                       "load-module module-null-sink sink_name=%2 format=float32le rate=%3 channels=%4\n"
                       "set-default-sink %2\n")
            .arg(folder, sinkName())
            .arg(sinkFormat.rate)
            .arg(sinkFormat.channels)
            .toUtf8();
    if (!writeFile(script, commands, error))
        return false;
    // -n skips the system's default script, so only the commands above are loaded. Without
    // --daemonize=no the server would detach and its QProcess would no longer track it, and the
    // negative idle time keeps it running with no clients.
    return launch(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script},
                  QStringLiteral("pulseaudio"), error);
}

bool PrivateSoundServer::startPipeWire(QString *error)
{
    // As a desktop starts them: a session bus, the PipeWire daemon, its session manager (which
    // links streams to the default sink), then the PulseAudio layer.
    const QString busSocket = folder + QStringLiteral("/bus");
    const QString busConfig = folder + QStringLiteral("/bus.conf");
    const QString daemonConfig = folder + QStringLiteral("/pipewire.conf");
    // This is the wireplumber folder under the XDG_CONFIG_HOME set by serverEnvironment(), so
    // WirePlumber finds the file by its bare name.
    const QString sessionConfig =
        folder + QStringLiteral("/home/.config/wireplumber/") + PipeWireSetup::sessionManagerConfigName();
    if (!writeFile(busConfig, PipeWireSetup::busConfig(QStringLiteral("unix:path=") + busSocket), error)
        || !writeFile(daemonConfig, PipeWireSetup::daemonConfig(sinkName(), sinkFormat.rate, sinkFormat.channels), error)
        || !writeFile(sessionConfig, PipeWireSetup::sessionManagerConfig(), error))
        return false;
    // A leftover socket file would satisfy the wait below before the new bus is listening.
    QFile::remove(busSocket);
    if (!launch(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + busConfig, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
                QStringLiteral("dbus"), error)
        || !waitForSocket(busSocket, error))
        return false;
    // Set only once the bus is up, and before the launches below, because launch() copies it into
    // each child's environment.
    busAddress = QStringLiteral("unix:path=") + busSocket;
    if (!launch(QStringLiteral("pipewire"), {QStringLiteral("-c"), daemonConfig}, QStringLiteral("pipewire"), error)
        || !waitForSocket(folder + QStringLiteral("/pipewire-0"), error))
        return false;
    // WirePlumber has no socket to wait for. Its work shows later, when waitUntilAnswering() sees
    // the default sink.
    if (!launch(QStringLiteral("wireplumber"), {QStringLiteral("--config-file=") + PipeWireSetup::sessionManagerConfigName()},
                QStringLiteral("wireplumber"), error))
        return false;
    return launch(QStringLiteral("pipewire-pulse"), {}, QStringLiteral("pipewire-pulse"), error)
           && waitForSocket(address().mid(5), error);
}

// Ends the processes in reverse order, so those that depend on others go first, and waits for each
// before its object is destroyed. A running recorder is left alone, so what it captured can still
// be fetched with stopRecording().
void PrivateSoundServer::kill()
{
    for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
        if ((*it)->state() != QProcess::NotRunning) {
            (*it)->kill();
            (*it)->waitForFinished(kStartTimeoutMs);
        }
    }
    processes.clear();
    busAddress.clear();
    // Module indexes mean nothing to the next server.
    addedSinks.clear();
    // Sockets left by a killed server; a new one would refuse to listen beside them.
    for (const char *socket : {"/native", "/pulse/native", "/pulse/pid", "/bus"})
        QFile::remove(folder + QLatin1String(socket));
}

// One dead process is enough to count as not running, as PipeWire needs all four of its programs.
bool PrivateSoundServer::running() const
{
    if (processes.empty())
        return false;
    for (const auto &process : processes) {
        if (process->state() != QProcess::Running)
            return false;
    }
    return true;
}

// Runs one pactl command to its end. The output is filled in even on failure, so callers must
// check the result before using it; both pointers may be null.
bool PrivateSoundServer::control(const QStringList &arguments, QByteArray *output, QString *error) const
{
    QProcess pactl;
    pactl.setProcessEnvironment(clientEnvironment());
    pactl.start(QStringLiteral("pactl"), arguments);
    const bool ok = pactl.waitForFinished(kStartTimeoutMs) && pactl.exitStatus() == QProcess::NormalExit
                    && pactl.exitCode() == 0;
    if (output)
        *output = pactl.readAllStandardOutput().trimmed();
    if (!ok && error)
        *error = QStringLiteral("pactl %1 failed: %2")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(pactl.readAllStandardError()));
    return ok;
}

bool PrivateSoundServer::addSink(const QString &name, QString *error)
{
    QByteArray module;
    if (!control({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=%1").arg(name), QStringLiteral("format=float32le"),
                  QStringLiteral("rate=%1").arg(sinkFormat.rate), QStringLiteral("channels=%1").arg(sinkFormat.channels)},
                 &module, error))
        return false;
    // pactl load-module prints the new module's index, which removeSink() needs to unload exactly
    // this sink.
    addedSinks.insert(name, module);
    return true;
}

bool PrivateSoundServer::removeSink(const QString &name, QString *error)
{
    // Taking the entry out forgets the sink even if unloading then fails, so a second call reports
    // that no such sink was added.
    const QByteArray module = addedSinks.take(name);
    if (module.isEmpty()) {
        if (error)
            *error = QStringLiteral("no sink %1 was added").arg(name);
        return false;
    }
    return control({QStringLiteral("unload-module"), QString::fromLatin1(module)}, nullptr, error);
}

bool PrivateSoundServer::startRecording(QString *error, const QString &sink)
{
    // An old recording must not remain, since the loop below takes a size above zero as proof that
    // samples are arriving.
    QFile::remove(recordingPath);
    recorder = std::make_unique<QProcess>();
    recorder->setProcessEnvironment(clientEnvironment());
    recorder->setStandardOutputFile(recordingPath);
    // PulseAudio names a sink's monitor by adding ".monitor", as in "quorl_null.monitor". The
    // format matches the sink's; at 48000 Hz stereo that is 48000 × 2 × 4 = 384000 bytes a second.
    recorder->start(QStringLiteral("parec"),
                    {QStringLiteral("--device=%1.monitor").arg(sink), QStringLiteral("--format=float32le"),
                     QStringLiteral("--rate=%1").arg(sinkFormat.rate),
                     QStringLiteral("--channels=%1").arg(sinkFormat.channels), QStringLiteral("--raw"),
                     QStringLiteral("--latency-msec=10")});
    if (!recorder->waitForStarted(kStartTimeoutMs)) {
        if (error)
            *error = recorder->errorString();
        recorder.reset();
        return false;
    }
    // Recording has begun once the monitor's first samples (silence) have arrived.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // A new QFileInfo on each pass reads the current size instead of a cached one; a file that
    // does not exist yet counts as 0.
    while (QFileInfo(recordingPath).size() == 0) {
        if (deadline.hasExpired() || recorder->state() != QProcess::Running) {
            if (error)
                *error = QStringLiteral("parec recorded nothing");
            recorder.reset();
            return false;
        }
        recorder->waitForFinished(5);
    }
    return true;
}

QByteArray PrivateSoundServer::stopRecording()
{
    if (!recorder)
        return {};
    // parec writes what it has and ends on SIGINT.
    ::kill(pid_t(recorder->processId()), SIGINT);
    // Only a recorder that ignores the signal for the whole timeout is killed. The second wait
    // returns at once if it has already ended.
    if (!recorder->waitForFinished(kStartTimeoutMs))
        recorder->kill();
    recorder->waitForFinished();
    recorder.reset();
    QFile file(recordingPath);
    // Read only after parec has exited, so its last samples are in the file. A file that cannot be
    // opened gives the same empty result as having no recording.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
