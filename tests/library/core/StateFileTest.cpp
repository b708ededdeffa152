#include "StateFile.h"

#include "SystemErrorText.h"
#include "../../scanning/scanner/AsNobody.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray oldContent = "{\"kept\":true}";

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name) const { return dir.filePath(name); }

    static void writeAll(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    static QByteArray readAll(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// Holds the process's file size limit low and ignores the signal that would otherwise end it,
// so that a write fails part of the way as it does on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {bytes, m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

// A state of `sounds` sounds: none is under QFileDevice's 16 KiB buffer, 400 well over it.
AudioState stateWith(int sounds)
{
    AudioState state;
    for (int i = 0; i < sounds; ++i)
        state.items.append(Sound{QStringLiteral("id-%1").arg(i), QStringLiteral("声音 %1").arg(i),
                                 QStringLiteral("/音效/%1.wav").arg(i), QStringLiteral("音效"),
                                 QStringLiteral("待试听"), {}, {}});
    return state;
}

class FailingWrite : public StateFileTest, public ::testing::WithParamInterface<int> {};

// A write that stops part of the way (the limit stands in for a full disk or a quota, which cannot
// be made here: the first bytes are taken, the rest refused) fails with its own cause and leaves
// the old file whole. QSaveFile reported the large write as "Unknown error", and committed the
// small one, buffered until commit, cut short over the old file.
TEST_P(FailingWrite, NamesItsCauseAndKeepsTheOldFile)
{
    const QString store = path(QStringLiteral("library.json"));
    writeAll(store, oldContent);
    const AudioState state = stateWith(GetParam());
    std::optional<QString> failure;
    {
        FileSizeLimit limit(16);
        failure = StateFile::write(store, state);
    }
    ASSERT_TRUE(failure) << "a cut-short file was taken for a save";
    EXPECT_EQ(*failure, systemErrorText(EFBIG));
    EXPECT_EQ(readAll(store), oldContent);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("library.json")});
}

INSTANTIATE_TEST_SUITE_P(Sizes, FailingWrite, ::testing::Values(0, 400),
                         [](const auto &info) { return info.param == 0 ? std::string("Small") : std::string("Large"); });

// A folder the user cannot write to: the temporary file cannot be made.
TEST_F(StateFileTest, ReadOnlyFolderSaysPermissionIsMissing)
{
    const QString folder = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString store = folder + QStringLiteral("/library.json");
    writeAll(store, oldContent);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
    std::optional<QString> failure;
    bool stopped = false;
    {
        AsNobody nobody(dir.path());
        QFile probe(folder + QStringLiteral("/probe"));
        stopped = !probe.open(QIODevice::WriteOnly);
        if (stopped)
            failure = StateFile::write(store, AudioState{});
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!stopped)
        GTEST_SKIP() << "permissions do not stop this user";
    EXPECT_EQ(failure, QStringLiteral("没有访问权限。"));
    EXPECT_EQ(readAll(store), oldContent);
}

// Replacing the file keeps what the user set on it: its permissions, and a link in its place.
TEST_F(StateFileTest, ReplacedFileKeepsItsModeAndALinkStays)
{
    const QString real = path(QStringLiteral("elsewhere/library.json"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    writeAll(real, oldContent);
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString store = path(QStringLiteral("library.json"));
    ASSERT_TRUE(QFile::link(real, store));

    EXPECT_FALSE(StateFile::write(store, AudioState{}));
    EXPECT_TRUE(QFileInfo(store).isSymLink());
    EXPECT_NE(readAll(real), oldContent);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A folder in the file's place is named as such; nothing is written beside it.
TEST_F(StateFileTest, FolderInThePlaceOfTheFile)
{
    const QString store = path(QStringLiteral("library.json"));
    ASSERT_TRUE(QDir().mkpath(store));
    EXPECT_EQ(StateFile::write(store, AudioState{}), QStringLiteral("路径是文件夹，不是文件。"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

} // namespace
