#include "QtTranslations.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, ASecondClaimOfTheSameLibraryAsksTheFirstToComeForward)
{
    QTemporaryDir runtime;
    SingleInstance first(QStringLiteral("/home/a/library.json"), runtime.path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    SingleInstance second(QStringLiteral("/home/a/library.json"), runtime.path());
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    ASSERT_TRUE(asked.wait(5000));
    EXPECT_EQ(asked.count(), 1);

    // Another library is another program's business.
    SingleInstance other(QStringLiteral("/home/b/library.json"), runtime.path());
    EXPECT_EQ(other.claim(), SingleInstance::Role::primary);
    EXPECT_NE(other.socketPath(), first.socketPath());
}

TEST(SingleInstance, TheLockIsFreeAgainOnceItsHolderIsGone)
{
    QTemporaryDir runtime;
    {
        SingleInstance first(QStringLiteral("/lib.json"), runtime.path());
        ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    }
    SingleInstance next(QStringLiteral("/lib.json"), runtime.path());
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

// The real executable: a second start ends at once and leaves the first running; after the
// first is killed (its lock and socket left behind) a new start runs again.
class SecondStart : public ::testing::Test {
protected:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }
    QString runtime() const { return home.filePath("run"); }
    // Some instance answers on the socket (a connection also asks it to come forward).
    bool answering() const
    {
        const QStringList sockets = QDir(runtime()).entryList({QStringLiteral("*.socket")}, QDir::System);
        if (sockets.isEmpty())
            return false;
        QLocalSocket socket;
        socket.connectToServer(QDir(runtime()).filePath(sockets.first()));
        return socket.waitForConnected(1000);
    }
    void start(QProcess &process)
    {
        process.setProcessEnvironment(environment());
        process.start(QUORL_EXECUTABLE, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QTemporaryDir home;
};

TEST_F(SecondStart, EndsAndLeavesTheRunningWindowAlone)
{
    ASSERT_TRUE(QDir().mkpath(runtime()));
    QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess first;
    start(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answering(); }, 30000)) << first.readAllStandardError().constData();

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed without a word: the lock names a process that is gone, so it no longer holds.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    start(third);
    EXPECT_FALSE(answering()) << "the killed instance's socket is left behind, unanswered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answering() || third.state() != QProcess::Running; }, 30000));
    EXPECT_EQ(third.state(), QProcess::Running) << "a start after a crash must run, not defer to a dead lock";
    third.kill();
    third.waitForFinished(10000);
}

TEST(QtTranslations, QtsOwnTextsSpeakChineseWhateverTheLocale)
{
    struct Case {
        QLocale user;
        QLocale expected;
    };
    const QLocale simplified(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), simplified},
        {QLocale(QLocale::German, QLocale::Germany), simplified},
        {QLocale::c(), simplified},
        {simplified, simplified},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
         QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qtTranslationLocale(c.user), c.expected) << c.user.name().toStdString();

    // The standard folder chooser and edit menus then read in Chinese.
    QTranslator *installed = installQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(installed, nullptr) << "Qt's Chinese translation is missing (package qt6-translations-l10n)";
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("&Copy"));
    QCoreApplication::removeTranslator(installed);
    delete installed;
}

} // namespace
