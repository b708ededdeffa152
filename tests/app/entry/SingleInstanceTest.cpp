#include "QtTranslations.h"
#include "SingleInstance.h"
#include "TestSupport.h"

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

#include <memory>

#include <sys/stat.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString store(const char *name) const { return dir.filePath(QString::fromLatin1(name) + "/library.json"); }
    QString runtime(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ASecondClaimOfTheSameLibraryAsksTheFirstToComeForward)
{
    SingleInstance first(store("a"), runtime("run"));
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    SingleInstance second(store("a"), runtime("run"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    ASSERT_TRUE(asked.wait(5000));
    EXPECT_EQ(asked.count(), 1);

    // Another library is another program's business.
    SingleInstance other(store("b"), runtime("run"));
    EXPECT_EQ(other.claim(), SingleInstance::Role::primary);
    EXPECT_NE(other.socketPath(), first.socketPath());
}

// Two sessions (or a changed XDG_RUNTIME_DIR) do not share a runtime folder; they share the
// library's folder, and the lock there keeps the second start out. It still reaches the first
// window through the socket the lock's note names.
TEST_F(SingleInstanceTest, AnotherRuntimeFolderMeetsTheLockBesideTheLibrary)
{
    auto first = std::make_unique<SingleInstance>(store("a"), runtime("run-1"));
    ASSERT_EQ(first->claim(), SingleInstance::Role::primary);
    QSignalSpy asked(first.get(), &SingleInstance::activationRequested);
    EXPECT_TRUE(QFileInfo::exists(store("a") + ".lock"));

    SingleInstance second(store("a"), runtime("run-2"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    ASSERT_TRUE(asked.wait(5000));

    // The second start let go of its runtime lock: a third in that folder meets the library's lock.
    SingleInstance third(store("a"), runtime("run-2"));
    EXPECT_EQ(third.claim(), SingleInstance::Role::secondary);

    first.reset();
    SingleInstance next(store("a"), runtime("run-2"));
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

// A library folder that cannot hold the lock (a file in its way, a FIFO at the lock's name)
// does not keep the program from starting, and nothing there is opened in a way that blocks.
TEST_F(SingleInstanceTest, ALibraryFolderThatCannotHoldTheLockDoesNotStopTheStart)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance behindAFile(dir.filePath("file/library.json"), runtime("run-1"));
    EXPECT_EQ(behindAFile.claim(), SingleInstance::Role::primary);

    ASSERT_TRUE(QDir().mkpath(dir.filePath("fifo")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(store("fifo") + ".lock").constData(), 0600), 0);
    SingleInstance besideAFifo(store("fifo"), runtime("run-2"));
    EXPECT_EQ(besideAFifo.claim(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainOnceItsHolderIsGone)
{
    {
        SingleInstance first(store("a"), runtime("run"));
        ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    }
    SingleInstance next(store("a"), runtime("run"));
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

// The real executable: a second start ends at once and leaves the first running; after the
// first is killed (its lock and socket left behind) a new start runs again.
class SecondStart : public ::testing::Test {
protected:
    QProcessEnvironment environment(const QString &runtimeFolder) const
    {
        return privateHomeEnvironment(home.path(), runtimeFolder);
    }
    QString runtime(const char *name = "run") const { return home.filePath(QString::fromLatin1(name)); }
    // Some instance answers on a socket in `folder` (a connection also asks it to come forward).
    bool answering(const QString &folder) const
    {
        const QStringList sockets = QDir(folder).entryList({QStringLiteral("*.socket")}, QDir::System);
        if (sockets.isEmpty())
            return false;
        QLocalSocket socket;
        socket.connectToServer(QDir(folder).filePath(sockets.first()));
        return socket.waitForConnected(1000);
    }
    bool answering() const { return answering(runtime()); }
    void makeRuntime(const QString &folder) const
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void start(QProcess &process, const QString &runtimeFolder = {})
    {
        process.setProcessEnvironment(environment(runtimeFolder.isEmpty() ? runtime() : runtimeFolder));
        process.start(QUORL_EXECUTABLE, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QTemporaryDir home;
};

TEST_F(SecondStart, EndsAndLeavesTheRunningWindowAlone)
{
    makeRuntime(runtime());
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

// Two starts of the same library from different runtime folders: the second ends (status 0),
// the first runs on, and only one of them ever writes library.json.
TEST_F(SecondStart, FromAnotherRuntimeFolderEndsToo)
{
    makeRuntime(runtime("run-1"));
    makeRuntime(runtime("run-2"));
    QProcess first;
    start(first, runtime("run-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answering(runtime("run-1")); }, 30000))
        << first.readAllStandardError().constData();

    QProcess second;
    start(second, runtime("run-2"));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(answering(runtime("run-2"))) << "the second start listens as if it owned the library";

    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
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
