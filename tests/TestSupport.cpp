/*
 * Holds the test home's path, waits on conditions while the event loop runs, and builds the
 * environment for programs that tests start. `setTestHome` must run before `testHome` is of use;
 * until then the path is empty.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {
// A local static is built on first use, so the order in which files initialise their globals does
// not matter.
QString &homeSlot()
{
    static QString home;
    return home;
}
} // namespace

void setTestHome(const QString &home) { homeSlot() = home; }

QString testHome() { return homeSlot(); }

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // Asks once more at the deadline, since the last round of events may have met the
        // condition.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from spinning when no events are pending.
        QThread::msleep(2);
    }
    return true;
}

// Only sets variables and creates no folders. With `home` "/tmp/h", XDG_DATA_HOME becomes
// "/tmp/h/.local/share".
QProcessEnvironment privateHomeEnvironment(const QString &home, const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("XDG_DOWNLOAD_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus"));
    return env;
}
