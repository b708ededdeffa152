#include "PrivateSoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>

namespace {

constexpr int kStartTimeoutMs = 10000;

QString serverProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
}

} // namespace

PrivateSoundServer::PrivateSoundServer(const QString &f, Sink s) : folder(QDir(f).absolutePath()), sinkFormat(s)
{
    recordingPath = folder + QStringLiteral("/monitor.raw");
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (recorder) {
        recorder->kill();
        recorder->waitForFinished();
    }
    kill();
}

bool PrivateSoundServer::available()
{
    return !serverProgram().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

QString PrivateSoundServer::sinkName()
{
    return QStringLiteral("quorl_null");
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:") + folder + QStringLiteral("/native");
}

QProcessEnvironment PrivateSoundServer::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), folder + QStringLiteral("/client.conf"));
    return environment;
}

void PrivateSoundServer::useFromThisProcess() const
{
    qputenv("PULSE_SERVER", address().toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", (folder + QStringLiteral("/client.conf")).toLocal8Bit());
}

bool PrivateSoundServer::answers() const
{
    QProcess info;
    info.setProcessEnvironment(clientEnvironment());
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return info.waitForFinished(kStartTimeoutMs) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

bool PrivateSoundServer::start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        kill();
        return false;
    };
    if (running())
        return true;
    QDir().mkpath(folder + QStringLiteral("/home"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile script(folder + QStringLiteral("/default.pa"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1").arg(script.fileName()));
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                "load-module module-null-sink sink_name=%2 format=float32le rate=%3 channels=%4\n"
                                "set-default-sink %2\n")
                     .arg(folder, sinkName())
                     .arg(sinkFormat.rate)
                     .arg(sinkFormat.channels)
                     .toUtf8());
    script.close();
    QFile client(folder + QStringLiteral("/client.conf"));
    if (!client.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1").arg(client.fileName()));
    client.write("autospawn = no\n");
    client.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), folder + QStringLiteral("/client.conf"));
    server = std::make_unique<QProcess>();
    server->setProcessEnvironment(environment);
    server->setStandardOutputFile(QProcess::nullDevice());
    server->setStandardErrorFile(folder + QStringLiteral("/server.log"));
    server->start(serverProgram(), {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                                    QStringLiteral("-F"), script.fileName()});
    if (!server->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("pulseaudio did not start: %1").arg(server->errorString()));
    // The server is ready once its socket answers; pactl waits for it.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (server->state() != QProcess::Running)
            return fail(QStringLiteral("pulseaudio exited; see %1/server.log").arg(folder));
        if (QFile::exists(folder + QStringLiteral("/native")) && answers())
            return true;
        server->waitForFinished(20);
    }
    return fail(QStringLiteral("pulseaudio did not answer within %1 ms").arg(kStartTimeoutMs));
}

void PrivateSoundServer::kill()
{
    if (!server)
        return;
    if (server->state() != QProcess::NotRunning) {
        server->kill();
        server->waitForFinished(kStartTimeoutMs);
    }
    server.reset();
    addedSinks.clear();
    QFile::remove(folder + QStringLiteral("/native"));
}

bool PrivateSoundServer::running() const
{
    return server && server->state() == QProcess::Running;
}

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
    addedSinks.insert(name, module);
    return true;
}

bool PrivateSoundServer::removeSink(const QString &name, QString *error)
{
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
    QFile::remove(recordingPath);
    recorder = std::make_unique<QProcess>();
    recorder->setProcessEnvironment(clientEnvironment());
    recorder->setStandardOutputFile(recordingPath);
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
    if (!recorder->waitForFinished(kStartTimeoutMs))
        recorder->kill();
    recorder->waitForFinished();
    recorder.reset();
    QFile file(recordingPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
