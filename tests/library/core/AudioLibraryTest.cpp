#include "AudioLibrary.h"
#include "StateCoding.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

const QString loadWarning = QStringLiteral("无法读取本地音频库，原索引已保留。请检查音频库文件或先恢复备份。");
const QString saveWarning = QStringLiteral("无法保存本地索引，稍后可重试。");

Catalog seedCatalog()
{
    Catalog catalog;
    catalog.categories = {{QStringLiteral("转场与掠过"), QStringLiteral("whoosh")},
                          {QStringLiteral("自然与环境"), QStringLiteral("rain")},
                          {QStringLiteral("拟音与动作"), QString()},
                          {QStringLiteral("待试听"), QString()}};
    catalog.items = {Sound{QStringLiteral("c1"), QStringLiteral("门铃"), QStringLiteral("/cat/door.wav"),
                           QStringLiteral("内置"), QStringLiteral("待试听"), {}, {}},
                     Sound{QStringLiteral("c2"), QStringLiteral("雨"), QStringLiteral("/cat/rain.wav"),
                           QStringLiteral("内置"), QStringLiteral("自然与环境"), {QStringLiteral("雨")}, {}}};
    return catalog;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AudioLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString storePath() const { return dir.filePath(QStringLiteral("support/app/library.json")); }
    std::unique_ptr<AudioLibrary> open(const QString &store)
    {
        return std::make_unique<AudioLibrary>(seedCatalog(), store, dir.filePath(QStringLiteral("Downloads")));
    }

    QTemporaryDir dir;
};

TEST_F(AudioLibraryTest, WithoutAFileHoldsTheSeedAndWritesNothing)
{
    auto library = open(storePath());
    EXPECT_EQ(library->state().items, seedCatalog().items);
    EXPECT_EQ(library->state().settings, AudioSettings{});
    EXPECT_TRUE(library->state().records.isEmpty());
    EXPECT_TRUE(library->state().recentReports.isEmpty());
    EXPECT_EQ(library->categories(), seedCatalog().categories);
    EXPECT_EQ(library->status(), QStringLiteral("就绪"));
    EXPECT_FALSE(library->warning());
    EXPECT_TRUE(library->canSave());
    EXPECT_FALSE(library->busy());
    EXPECT_FALSE(library->watching());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(AudioLibraryTest, SaveCreatesPrivateFoldersAndLoadsBackEqual)
{
    auto library = open(storePath());
    AudioState next = library->state();
    next.items.removeFirst();
    ScanRecord record;
    record.stamp = FileStamp{42, 760000000.123456789, 1.5, {QStringLiteral("拟音")}};
    record.digest = QString(64, QLatin1Char('0'));
    next.records.insert(QStringLiteral("/音效/a.wav"), record);
    ASSERT_TRUE(library->save(next));
    EXPECT_EQ(library->state(), next);

    for (const QString &folder : {dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("support/app"))}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_TRUE(readAll(storePath()).contains(R"("path":"\/cat\/rain.wav")"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("support/app"))).entryList(QDir::Files),
              QStringList{QStringLiteral("library.json")});

    // A stored library is used as it is: the catalog's first sound stays away.
    auto reopened = open(storePath());
    EXPECT_EQ(reopened->state(), next);
    EXPECT_FALSE(reopened->warning());
}

TEST_F(AudioLibraryTest, ExistingFolderKeepsItsPermissions)
{
    const QString folder = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    auto library = open(folder + QStringLiteral("/library.json"));
    ASSERT_TRUE(library->save(library->state()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

struct UnreadableCase {
    const char *name;
    QByteArray content;
};

class UnreadableStoreTest : public AudioLibraryTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The damaged file is never replaced, whatever the program does afterwards.
TEST_P(UnreadableStoreTest, KeepsTheSeedWarnsAndNeverOverwrites)
{
    const QString store = dir.filePath(QStringLiteral("library.json"));
    writeAll(store, GetParam().content);
    auto library = open(store);
    EXPECT_FALSE(library->canSave());
    EXPECT_EQ(library->state().items, seedCatalog().items);
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->startsWith(loadWarning + QLatin1Char('\n'))) << library->warning()->toStdString();
    EXPECT_GT(library->warning()->size(), loadWarning.size() + 1);

    AudioState next = library->state();
    next.settings.revision = 99;
    EXPECT_FALSE(library->save(next));
    EXPECT_EQ(readAll(store), GetParam().content);
    EXPECT_EQ(library->state().settings.revision, 0);

    int notices = 0;
    library->onChange = [&notices](bool) { ++notices; };
    const std::optional<QString> failure = library->saveRules(QStringLiteral("[]"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, *library->warning());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(readAll(store), GetParam().content);
    EXPECT_EQ(library->state().settings.revision, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStoreTest,
    ::testing::Values(UnreadableCase{"notJson", "{ this is not json"}, UnreadableCase{"empty", ""},
                      UnreadableCase{"wrongShape", R"({"items":[],"records":{},"recentReports":[]})"},
                      UnreadableCase{"invalidUtf8", "{\"settings\":\"\xff\"}"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioLibraryTest, UndecodableFileWarningNamesTheKey)
{
    const QString store = dir.filePath(QStringLiteral("library.json"));
    writeAll(store, R"({"items":[],"records":{},"recentReports":[]})");
    auto library = open(store);
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->contains(QStringLiteral("\"settings\""))) << library->warning()->toStdString();
}

TEST_F(AudioLibraryTest, AFolderInPlaceOfTheFileIsUnreadable)
{
    const QString store = dir.filePath(QStringLiteral("library.json"));
    ASSERT_TRUE(QDir().mkpath(store));
    auto library = open(store);
    EXPECT_FALSE(library->canSave());
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->startsWith(loadWarning));
    EXPECT_TRUE(QFileInfo(store).isDir());
}

TEST_F(AudioLibraryTest, FailedSaveWarnsKeepsStateAndNextSuccessClearsIt)
{
    // A file where the folder should be makes the folder impossible to create.
    const QString blocker = dir.filePath(QStringLiteral("blocked"));
    writeAll(blocker, "x");
    auto library = open(blocker + QStringLiteral("/library.json"));
    const AudioState before = library->state();
    AudioState next = before;
    next.settings.revision = 5;
    EXPECT_FALSE(library->save(next));
    EXPECT_EQ(library->state(), before);
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->startsWith(saveWarning + QLatin1Char('\n')));
    EXPECT_GT(library->warning()->size(), saveWarning.size() + 1);
    EXPECT_TRUE(library->canSave());

    // Rules are refused with the save warning as their message.
    const std::optional<QString> failure = library->saveRules(QStringLiteral("[]"));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(saveWarning));
    EXPECT_EQ(library->state().settings.revision, 0);

    QFile::remove(blocker);
    EXPECT_TRUE(library->save(next));
    EXPECT_FALSE(library->warning());
    EXPECT_EQ(library->state().settings.revision, 5);
}

TEST_F(AudioLibraryTest, SaveRulesRaisesTheRevisionByOneAndNotifies)
{
    auto library = open(storePath());
    QList<bool> notices;
    library->onChange = [&notices](bool itemsChanged) { notices.append(itemsChanged); };
    EXPECT_FALSE(library->saveRules(ScanRule::exampleJSON));
    EXPECT_EQ(library->state().settings.revision, 1);
    EXPECT_EQ(library->state().settings.rules.size(), 3);
    EXPECT_EQ(notices, QList<bool>{false});
    EXPECT_FALSE(library->saveRules(QStringLiteral("[]")));
    EXPECT_EQ(library->state().settings.revision, 2);
    EXPECT_TRUE(library->state().settings.rules.isEmpty());

    // The stored file holds the new rules.
    auto reopened = open(storePath());
    EXPECT_EQ(reopened->state().settings.revision, 2);
}

TEST_F(AudioLibraryTest, InvalidRulesChangeNothing)
{
    auto library = open(storePath());
    ASSERT_FALSE(library->saveRules(ScanRule::exampleJSON));
    int notices = 0;
    library->onChange = [&notices](bool) { ++notices; };
    const QByteArray stored = readAll(storePath());
    const std::optional<QString> failure = library->saveRules(QStringLiteral(R"([{"category":"不存在"}])"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("第 1 条规则的分类名称不在分类列表中。"));
    EXPECT_EQ(library->state().settings.revision, 1);
    EXPECT_EQ(library->state().settings.rules.size(), 3);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(readAll(storePath()), stored);
    EXPECT_FALSE(library->warning());

    const std::optional<QString> parse = library->saveRules(QStringLiteral("[{"));
    ASSERT_TRUE(parse);
    EXPECT_FALSE(parse->isEmpty());
}

TEST_F(AudioLibraryTest, RulesJsonRendersTheStoredRules)
{
    auto library = open(storePath());
    EXPECT_EQ(library->rulesJSON(), QStringLiteral("[]"));
    ASSERT_FALSE(library->saveRules(QStringLiteral(R"([{"nameContains":["a/b"],"category":"待试听"}])")));
    EXPECT_EQ(library->rulesJSON(), QStringLiteral("[\n  {\n    \"category\": \"待试听\",\n    \"nameContains\": [\n"
                                                   "      \"a/b\"\n    ]\n  }\n]"));
    // What the editor gets back is accepted again unchanged.
    ASSERT_FALSE(library->saveRules(library->rulesJSON()));
    EXPECT_EQ(library->state().settings.rules.at(0).nameContains, QStringList{QStringLiteral("a/b")});
}

TEST(AudioLibraryLocationTest, StoreAndDownloadsFollowTheUserFolders)
{
    EXPECT_EQ(AudioLibrary::storeURL(),
              testHome() + QStringLiteral("/.local/share/app.kelvarion.bramvault/library.json"));
    EXPECT_EQ(AudioLibrary::defaultDownloads(), testHome() + QStringLiteral("/Downloads"));
}

} // namespace
