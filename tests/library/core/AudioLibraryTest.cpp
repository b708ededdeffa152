/*
 * Covers AudioLibrary from the outside: what it holds at start, what it writes, and what it
 * refuses. Most tests open a library on a store path in a temporary directory, change a copy of
 * its state, save it, and then open a second library on the same path as the next start of the
 * program would. Two failures are kept apart throughout: a store that can't be read blocks all
 * saving, while a write that fails only leaves a warning until a later save succeeds. Rule changes
 * go through saveRules, which answers by callback and raises the revision.
 */
#include "AudioLibrary.h"
#include "LibraryNotices.h"
#include "AudioLibraryError.h"
#include "StateCoding.h"
#include "TestSupport.h"
#include "../../scanning/scanner/TestWav.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace {

// The fixed first line of each warning. The library adds a line break and the cause, so tests
// compare either the beginning or the whole text.
const QString loadWarning = QStringLiteral("无法读取本地音频库，原索引已保留。请检查音频库文件或先恢复备份。");
const QString saveWarning = QStringLiteral("无法保存本地索引，稍后可重试。");

// Built anew on each call, so tests can compare a library's state with an untouched copy. Several
// tests rely on there being two sounds with "c1" first.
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

// A missing file and an empty one both give an empty array; tests that need the difference check
// for existence.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion leaves only this helper, not the calling test. The bytes are flushed when the file
// object goes out of scope.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Saves rules and waits for the answer: once the text is found invalid, or once the write is over.
std::optional<QString> saveRules(AudioLibrary &library, const QString &text)
{
    // The outer optional tells whether the callback ran at all, the inner one holds the failure
    // text and is empty on success.
    std::optional<std::optional<QString>> answer;
    library.saveRules(text, [&answer](const std::optional<QString> &failure) { answer = failure; });
    // The callback writes to a local variable, so the answer has to be in before this function
    // returns.
    library.waitForWrites();
    EXPECT_TRUE(answer) << "saveRules never answered";
    // A missing answer is returned as a failure text, so callers that expect success fail too.
    return answer.value_or(QStringLiteral("no answer"));
}

class AudioLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Neither "support" nor "app" exists at first, so the first save has to create both levels.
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
    // Opening alone must not create the store; only a save may.
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(AudioLibraryTest, SaveCreatesPrivateFoldersAndLoadsBackEqual)
{
    auto library = open(storePath());
    AudioState next = library->state();
    // Drops "c1" so that the reopened library shows whether the seed is merged back in.
    next.items.removeFirst();
    ScanRecord record;
    // A fraction with many digits, to show that times come back equal after the trip through text.
    record.stamp = FileStamp{42, 760000000.123456789, 1.5, {QStringLiteral("拟音")}};
    record.digest = QString(64, QLatin1Char('0'));
    next.records.insert(QStringLiteral("/音效/a.wav"), record);
    ASSERT_TRUE(library->save(next));
    EXPECT_EQ(library->state(), next);

    // Both created levels are checked, since making only the innermost one private would leave the
    // outer one open.
    for (const QString &folder : {dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("support/app"))}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask removes the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    // The raw string is compared with the file's bytes: slashes are stored escaped, as "\/".
    EXPECT_TRUE(readAll(storePath()).contains(R"("path":"\/cat\/rain.wav")"));
    // No temporary file is left: only the store and its journal.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("support/app"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("library.json"), QStringLiteral("library.json.journal")}));

    // A stored library is used as it is: the catalog's first sound stays away.
    auto reopened = open(storePath());
    EXPECT_EQ(reopened->state(), next);
    EXPECT_FALSE(reopened->warning());
}

TEST_F(AudioLibraryTest, ExistingFolderKeepsItsPermissions)
{
    const QString folder = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set explicitly because the mode that mkpath leaves depends on the process's umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    auto library = open(folder + QStringLiteral("/library.json"));
    ASSERT_TRUE(library->save(library->state()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // Only folders the library creates itself become private; a save leaves the mode of one that
    // was already there.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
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
    // Longer than the first line and its line break, so a cause must follow. Its wording differs
    // from case to case and isn't checked here.
    EXPECT_GT(library->warning()->size(), loadWarning.size() + 1);

    AudioState next = library->state();
    next.settings.revision = 99;
    // Refused without touching either the file or the state in memory: the revision stays 0, not
    // 99.
    EXPECT_FALSE(library->save(next));
    EXPECT_EQ(readAll(store), GetParam().content);
    EXPECT_EQ(library->state().settings.revision, 0);

    int notices = 0;
    followNotices(*library, [&notices](bool) { ++notices; });
    const std::optional<QString> failure = saveRules(*library, QStringLiteral("[]"));
    ASSERT_TRUE(failure);
    // The rules are valid here, so the refusal comes from the store, and its text is the load
    // warning itself.
    EXPECT_EQ(*failure, *library->warning());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(readAll(store), GetParam().content);
    EXPECT_EQ(library->state().settings.revision, 0);
}

// The last two cases are the subtle ones. A parser that lets the last of two equal keys win would
// accept them: the first would load with no sounds, the second with "/b.wav" in place of "/a.wav",
// and the next save would make that loss permanent. Both must count as unreadable instead.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStoreTest,
    ::testing::Values(UnreadableCase{"notJson", "{ this is not json"}, UnreadableCase{"empty", ""},
                      UnreadableCase{"wrongShape", R"({"items":[],"records":{},"recentReports":[]})"},
                      UnreadableCase{"invalidUtf8", "{\"settings\":\"\xff\"}"},
                      UnreadableCase{"itemsRepeatedAsAnEmptyList",
                                     R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},)"
                                     R"("items":[{"id":"A","name":"a.wav","path":"/a.wav","source":"s",)"
                                     R"("category":"待试听","tags":[],"alternates":[]}],"records":{},)"
                                     R"("recentReports":[],"items":[]})"},
                      UnreadableCase{"keyRepeatedInASound",
                                     R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},)"
                                     R"("items":[{"id":"A","name":"a.wav","path":"/a.wav","path":"/b.wav",)"
                                     R"("source":"s","category":"待试听","tags":[],"alternates":[]}],"records":{},)"
                                     R"("recentReports":[]})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioLibraryTest, UndecodableFileWarningNamesTheKey)
{
    const QString store = dir.filePath(QStringLiteral("library.json"));
    // Well-formed JSON without "settings", so the cause comes from decoding the state, not from
    // parsing.
    writeAll(store, R"({"items":[],"records":{},"recentReports":[]})");
    auto library = open(store);
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->contains(QStringLiteral("\"settings\""))) << library->warning()->toStdString();
}

TEST_F(AudioLibraryTest, AFolderInPlaceOfTheFileIsUnreadable)
{
    const QString store = dir.filePath(QStringLiteral("library.json"));
    // Creates a folder under the very name the store file should have.
    ASSERT_TRUE(QDir().mkpath(store));
    auto library = open(store);
    EXPECT_FALSE(library->canSave());
    EXPECT_EQ(library->warning(), loadWarning + QStringLiteral("\n路径是文件夹，不是文件。"));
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
    // A failed write must not leave the new state in memory, or the program would show what the
    // disk doesn't hold.
    EXPECT_EQ(library->state(), before);
    // The cause in our words, not the system's English "Not a directory".
    EXPECT_EQ(library->warning(), saveWarning + QStringLiteral("\n路径不是文件夹。"));
    // Unlike an unreadable store, a failed write bars nothing: there is no stored library to
    // protect, and the user can try again.
    EXPECT_TRUE(library->canSave());

    // Rules are refused with the save warning as their message.
    const std::optional<QString> failure = saveRules(*library, QStringLiteral("[]"));
    EXPECT_EQ(failure, saveWarning + QStringLiteral("\n路径不是文件夹。"));
    EXPECT_EQ(library->state().settings.revision, 0);

    // With the cause gone the same state saves, which shows that the failure left nothing behind
    // that blocks later saves.
    QFile::remove(blocker);
    EXPECT_TRUE(library->save(next));
    EXPECT_FALSE(library->warning());
    EXPECT_EQ(library->state().settings.revision, 5);
}

TEST_F(AudioLibraryTest, SaveRulesRaisesTheRevisionByOneAndNotifies)
{
    auto library = open(storePath());
    QList<bool> notices;
    followNotices(*library, [&notices](bool itemsChanged) { notices.append(itemsChanged); });
    // An empty optional means success, so EXPECT_FALSE here says that the rules were saved.
    EXPECT_FALSE(saveRules(*library, ScanRule::exampleJSON));
    EXPECT_EQ(library->state().settings.revision, 1);
    EXPECT_EQ(library->state().settings.rules.size(), 3);
    // One notice, with false because a rule change leaves the list of sounds as it was.
    EXPECT_EQ(notices, QList<bool>{false});
    // Clearing the rules is a change like any other and raises the revision from 1 to 2.
    EXPECT_FALSE(saveRules(*library, QStringLiteral("[]")));
    EXPECT_EQ(library->state().settings.revision, 2);
    EXPECT_TRUE(library->state().settings.rules.isEmpty());

    // The stored file holds the new rules.
    auto reopened = open(storePath());
    EXPECT_EQ(reopened->state().settings.revision, 2);
}

TEST_F(AudioLibraryTest, InvalidRulesChangeNothing)
{
    auto library = open(storePath());
    // Starts from three saved rules at revision 1, so a refused change has something it could
    // damage.
    ASSERT_FALSE(saveRules(*library, ScanRule::exampleJSON));
    int notices = 0;
    followNotices(*library, [&notices](bool) { ++notices; });
    const QByteArray stored = readAll(storePath());
    const std::optional<QString> failure = saveRules(*library, QStringLiteral(R"([{"category":"不存在"}])"));
    ASSERT_TRUE(failure);
    // The message counts rules from 1, so index 0 is reported as rule 1.
    EXPECT_EQ(*failure, QStringLiteral("第 1 条规则的分类名称不在分类列表中。"));
    EXPECT_EQ(library->state().settings.revision, 1);
    EXPECT_EQ(library->state().settings.rules.size(), 3);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(readAll(storePath()), stored);
    // Invalid text is the editor's concern: it is answered to the caller and leaves no library
    // warning, unlike a failed write.
    EXPECT_FALSE(library->warning());

    const std::optional<QString> parse = saveRules(*library, QStringLiteral("[{"));
    ASSERT_TRUE(parse);
    // Only the presence of a message is required for broken JSON, not its wording.
    EXPECT_FALSE(parse->isEmpty());
}

TEST_F(AudioLibraryTest, RulesJsonRendersTheStoredRules)
{
    auto library = open(storePath());
    EXPECT_EQ(library->rulesJSON(), QStringLiteral("[]"));
    ASSERT_FALSE(saveRules(*library, QStringLiteral(R"([{"nameContains":["a/b"],"category":"待试听"}])")));
    // Two things differ from the text that was entered: the output is indented, and "category" now
    // comes before "nameContains". The slash stays plain here, although the store file escapes it.
    EXPECT_EQ(library->rulesJSON(), QStringLiteral("[\n  {\n    \"category\": \"待试听\",\n    \"nameContains\": [\n"
                                                   "      \"a/b\"\n    ]\n  }\n]"));
    // What the editor gets back is accepted again unchanged.
    ASSERT_FALSE(saveRules(*library, library->rulesJSON()));
    EXPECT_EQ(library->state().settings.rules.at(0).nameContains, QStringList{QStringLiteral("a/b")});
}

// A stored revision and whether a rule save on top of it goes through.
struct RevisionCase {
    const char *name;
    std::int64_t before;
    bool saved;
};

class RuleRevisionTest : public AudioLibraryTest, public ::testing::WithParamInterface<RevisionCase> {};

// The revision never wraps: at the largest value a rule save is refused like a failed save.
TEST_P(RuleRevisionTest, RisesByOneOrRefusesAtTheLargestValue)
{
    // One library writes the revision to disk and another loads it, so the value also has to
    // survive the file: the largest 64-bit integer can't be held exactly by a double.
    AudioState stored;
    stored.settings.revision = GetParam().before;
    ASSERT_TRUE(open(storePath())->save(stored));
    const QByteArray bytes = readAll(storePath());

    auto library = open(storePath());
    ASSERT_EQ(library->state().settings.revision, GetParam().before);
    int notices = 0;
    followNotices(*library, [&notices](bool) { ++notices; });
    const std::optional<QString> failure = saveRules(*library, ScanRule::exampleJSON);
    // Three cases rise by one: 41 to 42, -5 to -4, and the largest value less one to the largest.
    if (GetParam().saved) {
        EXPECT_FALSE(failure) << failure->toStdString();
        EXPECT_EQ(library->state().settings.revision, GetParam().before + 1);
        EXPECT_EQ(notices, 1);
        return;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, saveWarning + QStringLiteral("\n规则修订号已达上限，无法再增加。"));
    // The refusal is also shown as the library's warning, just as for a write that failed.
    EXPECT_EQ(library->warning(), failure);
    EXPECT_EQ(library->state().settings.revision, GetParam().before);
    EXPECT_TRUE(library->state().settings.rules.isEmpty());
    EXPECT_EQ(notices, 0);
    // The refusal happens before anything is written, so the bytes are the same.
    EXPECT_EQ(readAll(storePath()), bytes);
    // Other changes still save, and clear the warning.
    AudioState next = library->state();
    // Folders don't need a higher revision, so they can be saved even at the largest one.
    next.settings.folders = {QStringLiteral("/音效")};
    EXPECT_TRUE(library->save(next));
    EXPECT_FALSE(library->warning());
}

INSTANTIATE_TEST_SUITE_P(
    Revisions, RuleRevisionTest,
    ::testing::Values(RevisionCase{"ordinary", 41, true}, RevisionCase{"negative", -5, true},
                      RevisionCase{"oneBelowTheLargest", std::numeric_limits<std::int64_t>::max() - 1, true},
                      RevisionCase{"largest", std::numeric_limits<std::int64_t>::max(), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioLibraryTest, FarDatesSurviveASaveAndTheNextStart)
{
    // Values that break common shortcuts: some need 17 significant digits, some lie outside the
    // range of a 64-bit integer (9.223372036854775807e18 rounds to 2^63 as a double), and the last
    // ones are the extremes of double, its smallest positive value and negative zero.
    const QList<double> dates{1.2345678901234568e20, -1.2345678901234568e20, 1e21, 9.223372036854775807e18,
                              -9.223372037833083e18, 1.8446744073709552e19, std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), -0.0};
    auto library = open(storePath());
    AudioState next = library->state();
    for (qsizetype i = 0; i < dates.size(); ++i) {
        ScanRecord record;
        // Pairs each date with its mirror in the list, so every value is tried as both fields:
        // record 0 is modified at 1.2345678901234568e20 and created at -0.0.
        record.stamp = FileStamp{i, dates.at(i), dates.at(dates.size() - 1 - i), {}};
        next.records.insert(QStringLiteral("/far/%1.wav").arg(i), record);
        ScanReport report;
        report.started = dates.at(i);
        report.finished = dates.at(i);
        report.trigger = QStringLiteral("手动扫描");
        next.recentReports.append(report);
    }
    ASSERT_TRUE(library->save(next));

    auto reopened = open(storePath());
    EXPECT_FALSE(reopened->warning()) << reopened->warning().value_or(QString()).toStdString();
    EXPECT_TRUE(reopened->canSave());
    // Compares bits, since == would take -0.0 and 0.0 for equal and miss a lost sign.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const ScanRecord record = reopened->state().records.value(QStringLiteral("/far/%1.wav").arg(i));
        EXPECT_TRUE(same(record.stamp.modified, dates.at(i))) << i;
        // A created date that went missing reads as 0.0, whose bits differ from every date in the
        // list, -0.0 included.
        EXPECT_TRUE(same(record.stamp.created.value_or(0), dates.at(dates.size() - 1 - i))) << i;
        EXPECT_TRUE(same(reopened->state().recentReports.at(i).started, dates.at(i))) << i;
        EXPECT_TRUE(same(reopened->state().recentReports.at(i).finished.value_or(0), dates.at(i))) << i;
    }
}

// Two sounds of a hand-edited file that share an id stay two sounds: the later one gets a fresh id,
// the first keeps its own (and its favourite mark), and a later scan merges neither with the other.
class RepeatedIdTest : public AudioLibraryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RepeatedIdTest, KeepsBothSoundsThroughLoadAndScan)
{
    // With records kept, the next scan meets files it already knows; without them it has to
    // examine both again. The ids must hold either way.
    const bool keepRecords = GetParam();
    const QString folder = dir.filePath(QStringLiteral("音效"));
    const QString first = folder + QStringLiteral("/a.wav");
    const QString second = folder + QStringLiteral("/b.wav");
    ASSERT_TRUE(testwav::writeWav(first, 1));
    ASSERT_TRUE(testwav::writeWav(second, 2));

    {
        // The block ends this library before the test rewrites the store underneath it.
        auto library = open(storePath());
        AudioState next = library->state();
        next.settings.folders = {folder};
        ASSERT_TRUE(library->save(next));
        library->scanNow();
        ASSERT_TRUE(waitUntil([&] { return !library->busy(); }));
        // Two sounds from the seed and two from the scan.
        ASSERT_EQ(library->state().items.size(), 4);
    }

    // Hand edit: the second scanned sound takes the first one's id.
    QString error;
    std::optional<AudioState> edited = decodeState(readAll(storePath()), &error);
    ASSERT_TRUE(edited) << error.toStdString();
    // The edit below goes by index, so the order is made certain first: 2 is a.wav, 3 is b.wav.
    ASSERT_EQ(edited->items.at(2).path, first);
    ASSERT_EQ(edited->items.at(3).path, second);
    const QString sharedId = edited->items.at(2).id;
    edited->items[3].id = sharedId;
    if (!keepRecords)
        edited->records.clear();
    writeAll(storePath(), encodeState(*edited));

    auto library = open(storePath());
    EXPECT_FALSE(library->warning());
    // Upper-case UUID in groups of 8, 4, 4, 4 and 12 hexadecimal digits.
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // Applied after the load, after the scan and after another start, since each could merge the
    // two sounds or exchange their ids. Strings are converted to std::string so that failures
    // print readably. The fatal check on the size leaves only the lambda, but keeps at(3) within
    // range.
    const auto check = [&](const QList<Sound> &items) {
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items.at(2).id.toStdString(), sharedId.toStdString());
        EXPECT_EQ(items.at(2).path.toStdString(), first.toStdString());
        EXPECT_EQ(items.at(3).path.toStdString(), second.toStdString());
        EXPECT_NE(items.at(3).id.toStdString(), sharedId.toStdString());
        EXPECT_TRUE(uuid.match(items.at(3).id).hasMatch()) << items.at(3).id.toStdString();
        EXPECT_TRUE(items.at(2).alternates.isEmpty());
        EXPECT_TRUE(items.at(3).alternates.isEmpty());
    };
    check(library->state().items);
    EXPECT_EQ(library->state().items.first().id, QStringLiteral("c1"));
    // Kept for comparison: the scan must not give the second sound yet another id.
    const QString freshId = library->state().items.at(3).id;

    library->scanNow();
    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }));
    check(library->state().items);
    EXPECT_EQ(library->state().items.at(3).id, freshId);
    ASSERT_FALSE(library->state().recentReports.isEmpty());
    // Counting one of the two as a duplicate would be the first sign of a merge by id.
    EXPECT_EQ(library->state().recentReports.first().duplicates, 0);
    EXPECT_EQ(library->state().recentReports.first().failures, 0);

    // The fresh id is what the file now holds.
    check(open(storePath())->state().items);
    // Were the fresh id held only in memory, each start would make up another, and anything that
    // refers to the sound by id would lose it.
    EXPECT_EQ(open(storePath())->state().items.at(3).id, freshId);
}

// The parameter is a bool, so its two values are given readable names here.
INSTANTIATE_TEST_SUITE_P(Records, RepeatedIdTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "unchangedFiles" : "filesExaminedAgain"; });

TEST(AudioLibraryLocationTest, StoreAndDownloadsFollowTheUserFolders)
{
    // Both locations are static, so they can be checked without opening a library at the user's
    // real paths.
    EXPECT_EQ(AudioLibrary::storePath(),
              testHome() + QStringLiteral("/.local/share/app.kelvarion.bramvault/library.json"));
    EXPECT_EQ(AudioLibrary::defaultDownloads(), testHome() + QStringLiteral("/Downloads"));
}

} // namespace

// The texts the library shows name this platform's file manager and system, never another's.
TEST(AudioLibraryErrorTest, TextsSpeakOfThisPlatform)
{
    // Whole texts are compared, so a change of wording in the library has to be made here as well.
    EXPECT_EQ(AudioLibraryError::watchUnavailable().description(),
              QStringLiteral("无法订阅下载目录，请检查目录是否可读及系统的文件访问权限。"));
    EXPECT_EQ(AudioLibraryError::busyFile().description(), QStringLiteral("文件还在写入，稍后可以重新扫描。"));
    EXPECT_EQ(AudioLibraryError::unsupportedAudio().description(),
              QStringLiteral("系统音频解码器无法打开文件，可能是格式不支持或文件已损坏。"));
}
