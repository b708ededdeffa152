/*
 * Runs the executable in a throwaway home and keeps what it printed and how it ended. The
 * constructor lays out the folders, run() starts the process with an environment pointing into
 * them, and the accessors then describe the latest run. Successive runs of one object share the
 * home, so files persist between them.
 */
#include "CheckRun.h"

#include "TestSupport.h"
#include "WavWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <cmath>
#include <numbers>

CheckRun::CheckRun()
    : m_home(QDir::tempPath() + "/quorl-check-run-XXXXXX")
{
    // Without a temporary directory no folders are made; callers must check valid() first.
    if (!m_home.isValid())
        return;
    QDir root(m_home.path());
    for (const char *folder : {".local/share", ".config", ".cache", ".local/state", "runtime", "Downloads"})
        root.mkpath(folder);
    // The XDG runtime folder has to be accessible to its owner alone.
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString CheckRun::defaultStore() const
{
    return path(".local/share/app.kelvarion.bramvault/library.json");
}

bool CheckRun::run(const QStringList &arguments, const QString &workingDirectory, int timeoutMs)
{
    // No session bus, so no desktop portal: the system scheme is the platform palette's (light).
    QProcessEnvironment environment = privateHomeEnvironment(home(), path("runtime"));
    // Inserted last, so a caller's variable wins over the default of the same name.
    environment.insert(m_overrides);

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
    // On a timeout the output so far is kept, but the exit status and code stay as they were
    // before this run.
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
    return WavWriter::write(path, {rate, 1, WavWriter::Encoding::Int16}, qint64(rate * seconds),
                            [hertz](int, qint64 i) {
                                return float(12000.0 / 32767.0 * std::sin(2.0 * std::numbers::pi * hertz * double(i) / rate));
                            });
}
