#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace {

QString baseName(const QString &key, const QString &folder)
{
    // Socket paths are short on Linux (108 bytes): a hash of the key keeps the name short and
    // distinct per library.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/app.kelvarion.bramvault-") + QString::fromLatin1(digest);
}

constexpr int answerTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(const QString &key, const QString &folder, QObject *parent)
    : QObject(parent), m_socketPath(baseName(key, folder) + QStringLiteral(".socket")),
      m_lock(baseName(key, folder) + QStringLiteral(".lock"))
{
    QDir().mkpath(folder);
    // The lock is held for the whole run: it must never turn stale by age, only when its
    // holder is gone.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit activationRequested();
        }
    });
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_lock.tryLock(0)) {
        // A socket left by a holder that died is ours to replace.
        QLocalServer::removeServer(m_socketPath);
        m_server.listen(m_socketPath);
        return Role::primary;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // The folder cannot hold a lock (read-only, full): run rather than refuse to start.
        return Role::primary;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(answerTimeoutMs)) {
        socket.write("activate\n");
        socket.waitForBytesWritten(answerTimeoutMs);
        socket.disconnectFromServer();
    }
    // Even when the holder does not answer (still starting), a second writer of the same
    // library is what the lock exists to prevent.
    return Role::secondary;
}
