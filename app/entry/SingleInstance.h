#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// One running window per library: both processes would rewrite library.json whole, and the one
// saving last would silently drop the other's scans and settings. The first start holds a lock
// beside a local socket; a later start asks the first to come forward and ends. A lock file
// and a socket need no session bus.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary };

    // `key` names what is guarded (the library's path); `folder` holds the lock and the socket.
    SingleInstance(const QString &key, const QString &folder, QObject *parent = nullptr);

    // Takes the lock and listens, or hands the activation to the instance that holds it.
    Role claim();

    QString socketPath() const { return m_socketPath; }

signals:
    // Another start asked this instance to show its window.
    void activationRequested();

private:
    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer m_server;
};
