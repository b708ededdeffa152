/*
 * Starts weston, and Xvfb before it when nested, as child processes, and reports success only once
 * a client can see the desktop shell. `start` builds an environment cut off from the user's
 * displays, launches the programs and then polls both the socket file and `offersShell`. Every
 * failure in it goes through `stop`, so no half-started process stays behind.
 */
#include "PrivateCompositor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

// Applies to each stage by itself: Xvfb's display number, weston's launch and the wait for the
// shell. A nested start can therefore take about 45 seconds before it gives up.
constexpr int kStartTimeoutMs = 15000;

bool installed(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Ends the process politely, or by force after five seconds, and clears the pointer, so a second
// call or one before any start does nothing.
void end(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

// Made absolute because the folder is handed to other programs in XDG_RUNTIME_DIR and in log
// paths.
PrivateCompositor::PrivateCompositor(const QString &runtimeFolder, Backend b)
    : runtime(QDir(runtimeFolder).absolutePath()), backend(b)
{
}

PrivateCompositor::~PrivateCompositor()
{
    stop();
}

bool PrivateCompositor::available(Backend backend)
{
    if (!installed("weston") || !installed("weston-info"))
        return false;
    return backend == Backend::Headless || installed("Xvfb");
}

QString PrivateCompositor::backendName(Backend backend)
{
    return backend == Backend::Headless ? QStringLiteral("Headless") : QStringLiteral("NestedInX");
}

bool PrivateCompositor::startX(QString *error)
{
    // Xvfb picks a free display number itself and writes it to standard output once it listens.
    xServer = std::make_unique<QProcess>();
    // Only standard error goes to the log; standard output stays a pipe, from which the display
    // number is read.
    xServer->setStandardErrorFile(runtime + QStringLiteral("/xvfb.log"));
    xServer->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!xServer->canReadLine()) {
        if (deadline.hasExpired() || xServer->state() == QProcess::NotRunning) {
            if (error)
                *error = QStringLiteral("Xvfb did not start; see %1/xvfb.log").arg(runtime);
            return false;
        }
        // Short waits let the loop notice within about 100 ms that Xvfb has exited, instead of
        // sitting out the whole deadline.
        xServer->waitForReadyRead(100);
    }
    // The line holds only the number: "99" and its line break become ":99".
    xDisplay = QLatin1Char(':') + QString::fromLatin1(xServer->readLine()).trimmed();
    return true;
}

bool PrivateCompositor::offersShell() const
{
    // weston-info lists the globals a client sees; the desktop shell's is there once it loaded.
    QProcess info;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName());
    info.setProcessEnvironment(environment);
    info.start(QStringLiteral("weston-info"), {});
    // Also false when weston-info cannot be started. `start` takes any false as "not yet" and asks
    // again until its deadline.
    if (!info.waitForFinished(5000)) {
        info.kill();
        info.waitForFinished();
        return false;
    }
    // The quotes are part of the search, so a longer interface name that merely contains this one
    // does not count.
    return info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0
           && info.readAllStandardOutput().contains("'xdg_wm_base'");
}

bool PrivateCompositor::start(QString *error)
{
    // Stores the reason before stopping whatever has been started so far.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    QStringList arguments{QStringLiteral("--socket=") + socketName(), QStringLiteral("--idle-time=0"),
                          QStringLiteral("--no-config"), QStringLiteral("--log=") + runtime + QStringLiteral("/weston.log")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Without these three, weston cannot pick up a display of the session the tests run in; the
    // nested case puts back DISPLAY with the private server's number.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    environment.remove(QStringLiteral("DISPLAY"));
    if (backend == Backend::Headless) {
        arguments << QStringLiteral("--backend=headless-backend.so") << QStringLiteral("--width=1600")
                  << QStringLiteral("--height=1000");
    } else {
        // `startX` has already written the reason; passing it on keeps it while `fail` does the
        // stopping.
        if (!startX(error))
            return fail(error ? *error : QString());
        environment.insert(QStringLiteral("DISPLAY"), xDisplay);
        // The 1500x950 output fits inside the 1600x1000 screen that `startX` asks for.
        arguments << QStringLiteral("--backend=x11-backend.so") << QStringLiteral("--use-pixman")
                  << QStringLiteral("--width=1500") << QStringLiteral("--height=950");
    }
    // The socket file is the first sign of readiness below, so one left by an earlier run must not
    // be there.
    QFile::remove(runtime + QLatin1Char('/') + socketName());
    weston = std::make_unique<QProcess>();
    weston->setProcessEnvironment(environment);
    weston->setStandardOutputFile(QProcess::nullDevice());
    weston->setStandardErrorFile(runtime + QStringLiteral("/weston.err"));
    weston->start(QStringLiteral("weston"), arguments);
    if (!weston->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("weston did not start: %1").arg(weston->errorString()));
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (weston->state() != QProcess::Running)
            return fail(QStringLiteral("weston exited; see %1/weston.log").arg(runtime));
        // The cheap file check comes first, so weston-info runs only once there is a socket to
        // connect to.
        if (QFile::exists(runtime + QLatin1Char('/') + socketName()) && offersShell())
            return true;
        // Serves as a 50 ms pause that ends early if weston exits.
        weston->waitForFinished(50);
    }
    return fail(QStringLiteral("weston offered no shell within %1 ms; see %2/weston.log").arg(kStartTimeoutMs).arg(runtime));
}

void PrivateCompositor::stop()
{
    // Nested weston is a client of the X server, so it goes first.
    end(weston);
    end(xServer);
}
