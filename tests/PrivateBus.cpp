/*
 * Runs a dbus-daemon from a configuration written into the temporary folder and takes the address
 * from the daemon's own output. `start` gives false at the first step that fails; a daemon already
 * running by then is left to `stop`, which the destructor calls.
 */
#include "PrivateBus.h"

#include "PipeWireSetup.h"

#include <QFile>

bool PrivateBus::start()
{
    if (!m_folder.isValid())
        return false;
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(PipeWireSetup::busConfig(QStringLiteral("unix:dir=") + m_folder.path()));
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!m_daemon.waitForStarted(10000))
        return false;
    // The daemon prints its address once it listens.
    while (!m_daemon.canReadLine()) {
        // Each wait has its own ten seconds, and fails early if the daemon exits.
        if (!m_daemon.waitForReadyRead(10000))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

void PrivateBus::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    // Asked to end first, and killed only after five seconds.
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}
