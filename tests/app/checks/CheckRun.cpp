#include "CheckRun.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <cmath>
#include <numbers>

CheckRun::CheckRun()
    : m_home(QDir::tempPath() + "/quorl-check-run-XXXXXX")
{
    if (!m_home.isValid())
        return;
    QDir root(m_home.path());
    for (const char *folder : {".local/share", ".config", ".cache", ".local/state", "runtime", "Downloads"})
        root.mkpath(folder);
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString CheckRun::defaultStore() const
{
    return path(".local/share/app.kelvarion.bramvault/library.json");
}

bool CheckRun::run(const QStringList &arguments, const QString &workingDirectory, int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home());
    environment.insert("XDG_DATA_HOME", path(".local/share"));
    environment.insert("XDG_CONFIG_HOME", path(".config"));
    environment.insert("XDG_CACHE_HOME", path(".cache"));
    environment.insert("XDG_STATE_HOME", path(".local/state"));
    environment.insert("XDG_RUNTIME_DIR", path("runtime"));
    environment.remove("XDG_DOWNLOAD_DIR");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // No session bus, so no desktop portal: the system scheme is the platform palette's (light).
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path("runtime/no-bus"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory.isEmpty() ? home() : workingDirectory);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(QUORL_EXECUTABLE), arguments);
    if (!process.waitForStarted(20000))
        return false;
    const bool ended = process.waitForFinished(timeoutMs);
    m_output = process.readAllStandardOutput();
    m_errors = process.readAllStandardError();
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    m_exitStatus = process.exitStatus();
    m_exitCode = process.exitCode();
    return true;
}

QJsonObject CheckRun::readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool CheckRun::writeWav(const QString &path, double hertz, double seconds)
{
    const int rate = 44100;
    const int frames = int(rate * seconds);
    QByteArray data;
    QDataStream samples(&data, QIODevice::WriteOnly);
    samples.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < frames; ++i)
        samples << qint16(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * hertz * i / rate)));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), int(data.size()));
    return out.status() == QDataStream::Ok && file.flush();
}
