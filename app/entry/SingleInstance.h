#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include "StoreLock.h"

// One running window per library: both processes would rewrite library.json whole, and the one
// saving last would silently drop the other's scans and settings. The first start holds a lock
// beside a local socket in the runtime folder, and a lock beside the library itself; a later
// start asks the first to come forward and ends. The runtime folder is per session and can
// differ between two starts (another login, a changed XDG_RUNTIME_DIR): the lock beside the
// library is the one they always share, and it notes the holder's socket so that a start from
// another runtime folder can still bring the window forward. Lock files and a socket need no
// session bus.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary };

    // `store` is the library's path (library.json); `folder` holds the runtime lock and the socket.
    SingleInstance(const QString &store, const QString &folder, QObject *parent = nullptr);

    // Takes both locks and listens, or hands the activation to the instance that holds one.
    Role claim();

    QString socketPath() const { return m_socketPath; }

signals:
    // Another start asked this instance to show its window.
    void activationRequested();

private:
    QString m_socketPath;
    QLockFile m_lock;
    StoreLock m_storeLock;
    QLocalServer m_server;
};
