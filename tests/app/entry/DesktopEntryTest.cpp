#include "ApplicationIdentity.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The value of `key` in the [Desktop Entry] group of the installed entry.
QString desktopEntryValue(const QString &key)
{
    QFile file(QStringLiteral(QUORL_SOURCE_DIR "/resources/") + ApplicationIdentity::desktopId + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// A dock ties a window to its entry by the entry's StartupWMClass (X11 WM_CLASS) or its file
// name (Wayland app_id): the program sets both from the entry's id.
TEST(DesktopEntry, StartupWMClassIsWhatTheWindowCarries)
{
    ApplicationIdentity::apply();
    const QString wmClass = desktopEntryValue(QStringLiteral("StartupWMClass"));
    EXPECT_EQ(wmClass, ApplicationIdentity::desktopId);
    // Wayland: the app_id is the desktop file name.
    EXPECT_EQ(QGuiApplication::desktopFileName(), wmClass);
    // X11: Qt's xcb platform makes WM_CLASS's class from the application name.
    EXPECT_EQ(QGuiApplication::applicationName(), wmClass);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Quorl"));
}

// The real program on a private X server: its window's WM_CLASS, as a dock reads it.
TEST(DesktopEntry, TheRunningWindowsX11ClassMatchesTheEntry)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb and xwininfo are needed";
    QProcess server;
    // -displayfd 1: the server picks a free display and writes its number to standard output.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24")});
    QByteArray number;
    const bool started = server.waitForStarted(10000) && QTest::qWaitFor([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n') || server.state() != QProcess::Running;
    }, 20000) && number.contains('\n');
    if (!started) {
        server.kill();
        server.waitForFinished(5000);
        GTEST_SKIP() << "Xvfb did not start: " << server.readAllStandardError().constData();
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = privateHomeEnvironment(home.path(), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORL_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // xwininfo -tree lists each window's class hint as ("instance" "class").
    const QRegularExpression classHint(QStringLiteral("\\(\"([^\"]*)\" \"([^\"]*)\"\\)"));
    QString instance;
    QString windowClass;
    QTest::qWaitFor([&] {
        QProcess query;
        QProcessEnvironment queryEnv = QProcessEnvironment::systemEnvironment();
        queryEnv.insert(QStringLiteral("DISPLAY"), display);
        queryEnv.remove(QStringLiteral("XAUTHORITY"));
        query.setProcessEnvironment(queryEnv);
        query.start(xwininfo, {QStringLiteral("-root"), QStringLiteral("-tree")});
        query.waitForFinished(5000);
        const QRegularExpressionMatch match = classHint.match(QString::fromLocal8Bit(query.readAllStandardOutput()));
        if (match.hasMatch()) {
            instance = match.captured(1);
            windowClass = match.captured(2);
        }
        return match.hasMatch() || program.state() != QProcess::Running;
    }, 60000);
    const QByteArray programErrors = program.readAllStandardError();
    program.kill();
    program.waitForFinished(10000);
    // Asked to end, the server removes its socket and lock file.
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(10000);
    }

    ASSERT_FALSE(windowClass.isEmpty()) << "no window with a class appeared: " << programErrors.constData();
    EXPECT_EQ(instance, QStringLiteral("quorl"));
    EXPECT_EQ(windowClass, desktopEntryValue(QStringLiteral("StartupWMClass")));
}

} // namespace
