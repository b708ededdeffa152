#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One run of the real quorl executable in a home of its own: HOME and the XDG folders point into
// a temporary directory, the display is offscreen and no desktop portal answers, so the run sees
// a light system scheme and touches nothing of the user's.
class CheckRun {
public:
    CheckRun();

    bool valid() const { return m_home.isValid(); }
    QString home() const { return m_home.path(); }
    QString path(const QString &relative) const { return m_home.filePath(relative); }
    // The default library file of this home.
    QString defaultStore() const;

    // Sets a variable for the runs that follow, over the defaults above (e.g. another display).
    void setEnvironment(const QString &name, const QString &value) { m_overrides.insert(name, value); }

    // Starts quorl with `arguments` in `workingDirectory` (the home when empty) and waits.
    // Returns false when it did not start or did not end within `timeoutMs`.
    bool run(const QStringList &arguments, const QString &workingDirectory = {}, int timeoutMs = 120000);

    QProcess::ExitStatus exitStatus() const { return m_exitStatus; }
    int exitCode() const { return m_exitCode; }
    // Everything the run printed, standard output then standard error.
    QByteArray output() const { return m_output + m_errors; }
    // What it printed on standard error alone.
    const QByteArray &errors() const { return m_errors; }

    // The report at `path`, or an empty object when it is missing or not a JSON object.
    static QJsonObject readReport(const QString &path);
    // A mono 16-bit PCM WAV of a tone; files of different `hertz` have different content.
    static bool writeWav(const QString &path, double hertz, double seconds = 0.3);

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_overrides;
    QProcess::ExitStatus m_exitStatus = QProcess::CrashExit;
    int m_exitCode = -1;
    QByteArray m_output;
    QByteArray m_errors;
};
