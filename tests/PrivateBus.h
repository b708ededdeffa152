#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A message bus of the test's own: a dbus-daemon on a socket in a temporary folder, so that
// portals the tests stand up never meet the user's session.
class PrivateBus {
public:
    ~PrivateBus() { stop(); }

    bool start();
    void stop();

    QString address() const { return m_address; }
    QString daemonErrors() { return QString::fromUtf8(m_daemon.readAllStandardError()); }

private:
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/quorl-bus-XXXXXX")};
    QProcess m_daemon;
    QString m_address;
};
