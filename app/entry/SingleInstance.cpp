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

// Asks the instance listening at `socketPath` to bring its window forward.
void askToComeForward(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(answerTimeoutMs)) {
        socket.write("activate\n");
        socket.waitForBytesWritten(answerTimeoutMs);
        socket.disconnectFromServer();
    }
}

} // namespace

SingleInstance::SingleInstance(const QString &store, const QString &folder, QObject *parent)
    : QObject(parent), m_socketPath(baseName(store, folder) + QStringLiteral(".socket")),
      m_lock(baseName(store, folder) + QStringLiteral(".lock")), m_storeLock(store)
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
    const bool runtimeHeld = m_lock.tryLock(0);
    if (!runtimeHeld && m_lock.error() == QLockFile::LockFailedError) {
        // Even when the holder does not answer (still starting), a second writer of the same
        // library is what the lock exists to prevent.
        askToComeForward(m_socketPath);
        return Role::secondary;
    }
    // A folder that cannot hold a lock (read-only, full) is passed by: run rather than refuse
    // to start. Either lock taken elsewhere ends this start.
    if (m_storeLock.tryLock() == StoreLock::State::heldElsewhere) {
        if (runtimeHeld)
            m_lock.unlock();
        const QString holder = QString::fromUtf8(m_storeLock.note());
        if (!holder.isEmpty())
            askToComeForward(holder);
        return Role::secondary;
    }
    if (runtimeHeld) {
        // A socket left by a holder that died is ours to replace.
        QLocalServer::removeServer(m_socketPath);
        const bool listening = m_server.listen(m_socketPath);
        // A note left by an earlier holder is replaced even when nothing listens now.
        m_storeLock.setNote(listening ? m_socketPath.toUtf8() : QByteArray());
    }
    return Role::primary;
}
