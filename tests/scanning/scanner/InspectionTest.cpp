#include "ScanFixture.h"

#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using Inspection = ScanFixture;

const QString unsupported = QStringLiteral("系统音频解码器无法打开文件，可能是格式不支持或文件已损坏。");
const QString busyText = QStringLiteral("文件还在写入，稍后可以重新扫描。");

// Rewrites a file with other content of the same size and moves its modification time, since two
// writes within one clock tick of the file system could otherwise keep the same stamp.
void edit(const QString &file, int seed, int secondsAgo)
{
    ASSERT_TRUE(testwav::writeWav(file, seed));
    ASSERT_TRUE(testwav::makeOld(file, secondsAgo));
}

ScanRule rule(const QString &category, const QString &label = {})
{
    ScanRule r;
    r.category = category;
    if (!label.isEmpty())
        r.label = label;
    return r;
}

TEST_F(Inspection, NewFilesAreAddedThenUnchanged)
{
    ASSERT_TRUE(testwav::writeWav(path("lib/Rain Loop.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("lib/Door.wav"), 2));
    const ScanOutput first = pass({path("lib")});
    EXPECT_EQ(first.report.added, 2);
    EXPECT_EQ(first.report.byCategory, (QMap<QString, std::int64_t>{{"自然与环境", 1}, {"待试听", 1}}));
    ASSERT_EQ(first.report.details.size(), 2);
    EXPECT_EQ(first.report.details[0], (ScanLine{path("lib/Door.wav"), "已收录", "待试听"}));
    EXPECT_EQ(first.report.details[1], (ScanLine{path("lib/Rain Loop.wav"), "已收录", "自然与环境"}));

    const Sound *rain = soundAt(path("lib/Rain Loop.wav"));
    ASSERT_TRUE(rain);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(rain->id).hasMatch())
        << rain->id.toStdString();
    EXPECT_EQ(rain->name, "Rain Loop.wav");
    EXPECT_EQ(rain->source, "lib");
    EXPECT_TRUE(rain->alternates.isEmpty());
    const ScanRecord record = first.records.value(path("lib/Rain Loop.wav"));
    EXPECT_EQ(record.digest->size(), 64);
    EXPECT_EQ(record.revision, 0);
    EXPECT_EQ(record.baseCategory, "自然与环境");
    EXPECT_EQ(record.derivedTags, QStringList());
    EXPECT_FALSE(record.error);

    const ScanOutput second = pass({path("lib")});
    EXPECT_EQ(second.report.unchanged, 2);
    EXPECT_EQ(second.report.added + second.report.updated, 0);
    EXPECT_TRUE(second.report.details.isEmpty());
    EXPECT_EQ(second.items, first.items);
    EXPECT_EQ(second.records, first.records);
}

// A hand-edited library may give two sounds one id: the first of them is the sound of that id,
// in both places, whether or not the pass changes anything.
TEST_F(Inspection, TwoSoundsSharingAnIdBecomeTheFirst)
{
    ASSERT_TRUE(testwav::writeWav(path("lib/Door.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("lib/Rain.wav"), 2));
    pass({path("lib")});
    ASSERT_EQ(state.items.size(), 2);
    state.items[1].id = state.items[0].id;
    const Sound firstSound = state.items[0];

    const ScanOutput unchanged = pass({path("lib")});
    EXPECT_EQ(unchanged.report.unchanged, 2);
    EXPECT_EQ(unchanged.items, (QList<Sound>{firstSound, firstSound}));

    // The second file now belongs to no sound: the next pass adds it again, beside a new one.
    ASSERT_TRUE(testwav::writeWav(path("lib/Wind.wav"), 3));
    const ScanOutput added = pass({path("lib")});
    EXPECT_EQ(added.report.added, 2);
    ASSERT_EQ(added.items.size(), 4);
    EXPECT_EQ(added.items[0], firstSound);
    EXPECT_EQ(added.items[1], firstSound);
}

TEST_F(Inspection, TwoIdenticalNewFilesMergeIntoTheFirst)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 7));
    ASSERT_TRUE(testwav::writeWav(path("b.wav"), 7));
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.added, 1);
    EXPECT_EQ(output.report.duplicates, 1);
    ASSERT_EQ(output.items.size(), 1);
    EXPECT_EQ(output.items[0].path, path("a.wav"));
    EXPECT_EQ(output.items[0].alternates, QStringList{path("b.wav")});
    EXPECT_EQ(output.report.details[1], (ScanLine{path("b.wav"), "重复归并", "与「a.wav」的文件内容一致 · 待试听"}));
    const ScanRecord merged = output.records.value(path("b.wav"));
    EXPECT_TRUE(merged.digest);
    EXPECT_FALSE(merged.baseCategory);
    EXPECT_FALSE(merged.derivedTags);
    // A second pass changes nothing.
    const ScanOutput again = pass();
    EXPECT_EQ(again.report.unchanged, 2);
    EXPECT_EQ(again.items, output.items);
}

TEST_F(Inspection, CopyOfALibrarySoundElsewhereIsMerged)
{
    ASSERT_TRUE(testwav::writeWav(path("one/x.wav"), 3));
    pass({path("one")});
    ASSERT_TRUE(testwav::writeWav(path("two/y.wav"), 3));
    const ScanOutput output = pass({path("two")});
    EXPECT_EQ(output.report.duplicates, 1);
    ASSERT_EQ(output.items.size(), 1);
    EXPECT_EQ(output.items[0].alternates, QStringList{path("two/y.wav")});
    EXPECT_EQ(output.report.details[0].note, "与「x.wav」的文件内容一致 · 待试听");
}

TEST_F(Inspection, FileEditedIntoAnotherSoundsContentJoinsIt)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("b.wav"), 2));
    pass();
    const QString aId = soundAt(path("a.wav"))->id;
    edit(path("b.wav"), 1, 30);
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.duplicates, 1);
    ASSERT_EQ(output.items.size(), 1);
    EXPECT_EQ(output.items[0].id, aId);
    EXPECT_EQ(output.items[0].alternates, QStringList{path("b.wav")});
    EXPECT_EQ(output.report.details[0].result, "重复归并");
}

TEST_F(Inspection, EditedSingleFileKeepsItsSoundAndIsUpdated)
{
    ASSERT_TRUE(testwav::writeWav(path("lib/a.wav"), 1));
    pass({path("lib")});
    const Sound before = state.items[0];
    edit(path("lib/a.wav"), 9, 30);
    const ScanOutput output = pass({path("lib")});
    EXPECT_EQ(output.report.updated, 1);
    ASSERT_EQ(output.report.details.size(), 1);
    EXPECT_EQ(output.report.details[0], (ScanLine{path("lib/a.wav"), "已更新", "待试听"}));
    ASSERT_EQ(output.items.size(), 1);
    EXPECT_EQ(output.items[0], before);
    EXPECT_NE(output.records.value(path("lib/a.wav")).digest, QString());
}

struct CopyCase {
    const char *label;
    const char *edited;
    const char *remainingPrimary;
};

class EditedCopy : public ScanFixture, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(EditedCopy, LeavesItsSoundAsANewSound)
{
    ASSERT_TRUE(testwav::writeWav(path("one/a.wav"), 4));
    ASSERT_TRUE(testwav::writeWav(path("one/b.wav"), 4));
    pass({path("one")});
    ASSERT_EQ(state.items.size(), 1);
    const Sound original = state.items[0];

    const QString edited = path(QString::fromUtf8(GetParam().edited));
    edit(edited, 5, 30);
    const ScanOutput output = pass({path("one")});
    ASSERT_EQ(output.items.size(), 2);
    EXPECT_EQ(output.report.added, 1);
    const Sound kept = output.items[0];
    EXPECT_EQ(kept.id, original.id);
    EXPECT_EQ(kept.path, path(QString::fromUtf8(GetParam().remainingPrimary)));
    EXPECT_EQ(kept.name, QFileInfo(kept.path).fileName());
    EXPECT_TRUE(kept.alternates.isEmpty());
    const Sound fresh = output.items[1];
    EXPECT_NE(fresh.id, original.id);
    EXPECT_EQ(fresh.path, edited);
    EXPECT_EQ(fresh.source, "one");
    EXPECT_EQ(output.report.details.back(), (ScanLine{edited, "已收录", "待试听"}));
}

INSTANTIATE_TEST_SUITE_P(Table, EditedCopy,
                         ::testing::Values(CopyCase{"Alternate", "one/b.wav", "one/a.wav"},
                                           CopyCase{"Primary", "one/a.wav", "one/b.wav"}),
                         [](const auto &info) { return std::string(info.param.label); });

// A sound with two identical copies, one of which is then edited; new rules make every file be
// looked at again, and the walk meets the unchanged copy first. The sound, its id and its source
// stay with the unchanged copy; the edited one leaves it as a new sound.
struct KeptCopyCase {
    const char *label;
    // First pass: these folders; second pass: these, merging into the first pass's sound.
    QStringList firstFolders;
    QStringList secondFolders;
    const char *unchanged;
    const char *edited;
    QStringList rescanFolders;  // walked in this order: the unchanged copy comes first
};

class UnchangedCopyFirst : public ScanFixture, public ::testing::WithParamInterface<KeptCopyCase> {};

TEST_P(UnchangedCopyFirst, KeepsTheSound)
{
    const KeptCopyCase &c = GetParam();
    const QString unchanged = path(QString::fromUtf8(c.unchanged));
    const QString edited = path(QString::fromUtf8(c.edited));
    auto folders = [&](const QStringList &relative) {
        QStringList list;
        for (const QString &folder : relative)
            list.append(path(folder));
        return list;
    };
    ASSERT_TRUE(testwav::writeWav(unchanged, 4));
    ASSERT_TRUE(testwav::writeWav(edited, 4));
    pass(folders(c.firstFolders));
    if (!c.secondFolders.isEmpty())
        pass(folders(c.secondFolders));
    ASSERT_EQ(state.items.size(), 1);
    const Sound original = state.items[0];
    ASSERT_EQ(original.paths().size(), 2);

    edit(edited, 5, 30);
    setRules({rule("卡通与游戏")});
    const ScanOutput output = pass(folders(c.rescanFolders));

    ASSERT_EQ(output.items.size(), 2);
    const Sound *kept = soundAt(unchanged);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, original.id);
    EXPECT_EQ(kept->source, original.source);
    EXPECT_EQ(kept->path, unchanged);
    EXPECT_EQ(kept->name, QFileInfo(unchanged).fileName());
    EXPECT_TRUE(kept->alternates.isEmpty());
    const Sound *left = soundAt(edited);
    ASSERT_TRUE(left);
    EXPECT_NE(left->id, original.id);
    EXPECT_EQ(left->source, QFileInfo(QFileInfo(edited).path()).fileName());
    EXPECT_EQ(output.report.added, 1);
    EXPECT_TRUE(output.report.details.contains(ScanLine{edited, "已收录", "卡通与游戏"}));
    // A further pass finds everything in place.
    const ScanOutput again = pass(folders(c.rescanFolders));
    EXPECT_EQ(again.report.unchanged, 2);
    EXPECT_EQ(again.items, output.items);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnchangedCopyFirst,
    ::testing::Values(
        // The primary path is the unchanged one; its edited alternate comes later in the walk.
        KeptCopyCase{"Primary", {"one"}, {}, "one/a.wav", "one/b.wav", {"one"}},
        // The sound began in "z"; the copy in "a" joined it as an alternate. The primary is edited
        // and the walk of "a" meets the unchanged alternate first.
        KeptCopyCase{"Alternate", {"z"}, {"a"}, "a/y.wav", "z/x.wav", {"a", "z"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Inspection, RulesChangeReclassifiesButNeverAnAlternate)
{
    ASSERT_TRUE(testwav::writeWav(path("whoosh.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("whoosh_copy.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("door.wav"), 2));
    pass();
    ASSERT_EQ(state.items.size(), 2);

    ScanRule r = rule("卡通与游戏", "门");
    r.nameContains = QStringList{"door"};
    r.addTags = QStringList{"门声"};
    setRules({r});
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.updated, 1);
    EXPECT_EQ(output.report.unchanged, 2);
    ASSERT_EQ(output.report.details.size(), 1);
    EXPECT_EQ(output.report.details[0], (ScanLine{path("door.wav"), "已更新", "卡通与游戏 · 门"}));
    EXPECT_EQ(soundAt(path("door.wav"))->tags, QStringList{"门声"});
    const ScanRecord door = output.records.value(path("door.wav"));
    EXPECT_EQ(door.revision, 1);
    EXPECT_EQ(door.baseCategory, "待试听");
    EXPECT_EQ(door.derivedTags, QStringList{"门声"});
    // The alternate copy's record is refreshed without classifying it.
    const ScanRecord copy = output.records.value(path("whoosh_copy.wav"));
    EXPECT_EQ(copy.revision, 1);
    EXPECT_FALSE(copy.baseCategory);

    // A rule that matches the alternate's name only does not touch its sound.
    ScanRule copyRule = rule("氛围与声效设计");
    copyRule.nameContains = QStringList{"copy"};
    setRules({r, copyRule});
    const ScanOutput again = pass();
    EXPECT_EQ(again.report.unchanged, 3);
    EXPECT_EQ(soundAt(path("whoosh.wav"))->category, "转场与掠过");

    // Taking the rule away returns the base category and drops the derived tag.
    setRules({});
    const ScanOutput back = pass();
    EXPECT_EQ(back.report.updated, 1);
    EXPECT_EQ(soundAt(path("door.wav"))->category, "待试听");
    EXPECT_TRUE(soundAt(path("door.wav"))->tags.isEmpty());
}

TEST_F(Inspection, FailedFileRetriedByManualPassOnly)
{
    ASSERT_TRUE(testwav::writeBytes(path("broken.wav"), QByteArray(4000, 'q')));
    ASSERT_TRUE(testwav::makeOld(path("broken.wav")));
    const ScanOutput first = pass();
    ASSERT_EQ(first.report.details.size(), 1);
    EXPECT_EQ(first.report.details[0], (ScanLine{path("broken.wav"), "失败", unsupported}));
    const ScanRecord record = first.records.value(path("broken.wav"));
    EXPECT_EQ(record.error, unsupported);
    EXPECT_FALSE(record.digest);

    EXPECT_EQ(pass({}, true).report.unchanged, 1);
    EXPECT_EQ(pass({}, false).report.failures, 1);
}

struct EmptyCase {
    const char *label;
    bool automatic;
    int age;
    bool deferred;
};

class ZeroByteFile : public ScanFixture, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(ZeroByteFile, UnsupportedUnlessYoungInAnAutomaticPass)
{
    ASSERT_TRUE(testwav::writeBytes(path("empty.wav"), {}));
    if (GetParam().age > 0) {
        ASSERT_TRUE(testwav::makeOld(path("empty.wav"), GetParam().age));
    }
    const ScanOutput output = pass({}, GetParam().automatic);
    if (GetParam().deferred) {
        EXPECT_EQ(output.report.deferred, 1);
        EXPECT_TRUE(output.retry);
        EXPECT_TRUE(output.report.details.isEmpty());
        EXPECT_FALSE(output.records.contains(path("empty.wav")));
    } else {
        EXPECT_EQ(output.report.deferred, 0);
        EXPECT_FALSE(output.retry);
        ASSERT_EQ(output.report.details.size(), 1);
        EXPECT_EQ(output.report.details[0].note, unsupported);
        EXPECT_EQ(output.records.value(path("empty.wav")).error, unsupported);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ZeroByteFile,
                         ::testing::Values(EmptyCase{"ManualYoung", false, 0, false},
                                           EmptyCase{"AutomaticYoung", true, 0, true},
                                           EmptyCase{"AutomaticSettling", true, 5, true},
                                           EmptyCase{"AutomaticOld", true, 30, false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(Inspection, GrowingDownloadIsPutOffThenTaken)
{
    ASSERT_TRUE(testwav::writeWav(path("fresh.wav"), 1));
    const ScanOutput automatic = pass({}, true);
    EXPECT_EQ(automatic.report.deferred, 1);
    EXPECT_TRUE(automatic.retry);
    EXPECT_TRUE(automatic.report.details.isEmpty());
    EXPECT_FALSE(automatic.records.contains(path("fresh.wav")));

    // A manual pass takes the file as it finds it.
    const ScanOutput manual = pass({}, false);
    EXPECT_EQ(manual.report.added, 1);
    EXPECT_FALSE(manual.retry);
}

// A file dated in the future is young by its date for as long as the clock lags behind it. It is
// put off until a pass has seen its stamp hold for the young-file time instead.
TEST_F(Inspection, FutureDatedFileIsTakenOnceItsStampHolds)
{
    const QString file = path("ahead.wav");
    ASSERT_TRUE(testwav::writeWav(file, 1));
    ASSERT_TRUE(testwav::dateAhead(file));
    auto seenAgo = [&](double seconds) {
        for (FutureSighting &sighting : sightings)
            sighting.seen -= seconds;
    };

    const ScanOutput first = pass({}, true);
    EXPECT_EQ(first.report.deferred, 1);
    EXPECT_TRUE(first.retry);
    EXPECT_TRUE(first.report.details.isEmpty());
    EXPECT_FALSE(first.records.contains(file));
    ASSERT_TRUE(sightings.contains(file));
    const FutureSighting seen = sightings.value(file);
    EXPECT_GT(seen.stamp.modified, FileStamps::now());

    // Looked at again before the stamp held long enough: still put off, first sighting kept.
    seenAgo(1.0);
    EXPECT_EQ(pass({}, true).report.deferred, 1);
    EXPECT_EQ(sightings.value(file).seen, seen.seen - 1.0);

    // Written again meanwhile: the new stamp is timed afresh.
    ASSERT_TRUE(testwav::writeWav(file, 2));
    ASSERT_TRUE(testwav::dateAhead(file, 7200));
    seenAgo(5.0);
    EXPECT_EQ(pass({}, true).report.deferred, 1);
    EXPECT_GT(sightings.value(file).seen, seen.seen);

    seenAgo(AudioScanner::youngSeconds);
    const ScanOutput taken = pass({}, true);
    EXPECT_EQ(taken.report.added, 1);
    EXPECT_FALSE(taken.retry);
    EXPECT_TRUE(sightings.isEmpty());
    ASSERT_TRUE(soundAt(file));

    // Its record holds the same stamp: later automatic passes find it unchanged at once.
    const ScanOutput later = pass({}, true);
    EXPECT_EQ(later.report.unchanged, 1);
    EXPECT_EQ(later.report.deferred, 0);
    EXPECT_FALSE(later.retry);
    EXPECT_TRUE(sightings.isEmpty());
}

struct FutureCase {
    const char *label;
    QByteArray content;  // empty: a playable WAV
    int passes;          // automatic passes until one asks for no retry
    const char *result;  // the detail line of the last pass
};

class FutureDatedRetries : public ScanFixture, public ::testing::WithParamInterface<FutureCase> {};

// The library retries a put-off pass 3 s after it ends. Played through with that delay, a
// future-dated file ends the retries after a bounded number of passes, and nothing is lost.
TEST_P(FutureDatedRetries, EndAfterABoundedNumberOfPasses)
{
    const QString file = path("ahead.wav");
    ASSERT_TRUE(GetParam().content.isEmpty() ? testwav::writeWav(file, 1)
                                             : testwav::writeBytes(file, GetParam().content));
    ASSERT_TRUE(testwav::dateAhead(file));
    int passes = 0;
    ScanOutput output;
    do {
        for (FutureSighting &sighting : sightings)
            sighting.seen -= 3.0;
        output = pass({}, true);
        ++passes;
    } while (output.retry && passes < 20);
    EXPECT_EQ(passes, GetParam().passes);
    ASSERT_EQ(output.report.details.size(), 1);
    EXPECT_EQ(output.report.details[0].result, QString::fromUtf8(GetParam().result));
    EXPECT_TRUE(output.records.contains(file));
    EXPECT_TRUE(sightings.isEmpty());
    const ScanOutput after = pass({}, true);
    EXPECT_FALSE(after.retry);
    EXPECT_EQ(after.report.unchanged, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, FutureDatedRetries,
                         ::testing::Values(
                             // Put off once, taken 3 s later.
                             FutureCase{"Playable", {}, 2, "已收录"},
                             // Under the decoder's 8 s of grace: put off at 0, 3 and 6 s, failed at 9 s.
                             FutureCase{"Undecodable", QByteArray(4000, 'q'), 4, "失败"}),
                         [](const auto &info) { return std::string(info.param.label); });

// The walk tells unchanged files by the records the pass began with. A record the pass itself
// changes before the file's turn (a digest cached while a copy was checked) must win over that.
TEST_F(Inspection, RecordCachedByACopysCheckIsTheOneTheFileIsJudgedBy)
{
    const QString file = path("b.wav");
    ASSERT_TRUE(testwav::writeWav(file, 1));
    ASSERT_TRUE(testwav::makeOld(file));
    pass();
    ASSERT_EQ(state.items.size(), 1);
    // Damaged: the failure is recorded with the file's stamp; the sound stays.
    ASSERT_TRUE(testwav::writeBytes(file, QByteArray(testwav::wavBytes(2).size(), 'q')));
    ASSERT_TRUE(testwav::makeOld(file, 50));
    ASSERT_EQ(pass().report.failures, 1);
    ASSERT_TRUE(state.records.value(file).error);
    struct stat damaged {};
    ASSERT_EQ(::stat(file.toUtf8().constData(), &damaged), 0);
    // Mended without a trace in the stamp, and a copy of the mended content met first.
    ASSERT_TRUE(testwav::writeWav(file, 2));
    const struct timespec times[2] = {damaged.st_atim, damaged.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.toUtf8().constData(), times, 0), 0);
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 2));
    ASSERT_TRUE(testwav::makeOld(path("a.wav")));

    const ScanOutput output = pass({}, true);
    EXPECT_EQ(output.report.duplicates, 1);
    // The copy's check cached the mended file's digest; the file's turn then classified it.
    const ScanRecord record = output.records.value(file);
    EXPECT_FALSE(record.error);
    EXPECT_TRUE(record.digest);
    EXPECT_EQ(record.revision, state.settings.revision);
}

TEST_F(Inspection, FileDeletedAfterTheWalkSawIt)
{
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(testwav::writeWav(path(QStringLiteral("f%1.wav").arg(i, 2, 10, QLatin1Char('0'))), 100 + i));
    // Progress is reported for the 25th file after the walk met it and before it is inspected.
    const ScanOutput output = pass({}, false, [&](qint64) { QFile::remove(path("f24.wav")); });
    EXPECT_EQ(output.report.added, 24);
    EXPECT_EQ(output.report.failures, 1);
    EXPECT_EQ(output.report.details.back(), (ScanLine{path("f24.wav"), "失败", QStringLiteral("文件或文件夹不存在。")}));
    EXPECT_FALSE(soundAt(path("f24.wav")));
}

TEST_F(Inspection, FinderTagsComeAndGoButKeptTagsStay)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 1));
    pass();
    state.items[0].tags = QStringList{"mine"};
    if (::setxattr(path("a.wav").toUtf8().constData(), "user.xdg.tags", "拟音", strlen("拟音"), 0) != 0)
        GTEST_SKIP() << "this file system refuses user extended attributes";

    const ScanOutput tagged = pass();
    EXPECT_EQ(tagged.report.updated, 1);
    EXPECT_EQ(soundAt(path("a.wav"))->tags, (QStringList{"mine", "拟音"}));
    EXPECT_EQ(tagged.records.value(path("a.wav")).derivedTags, QStringList{"拟音"});

    // A rule on the Finder tag applies.
    ScanRule byTag = rule("拟音与动作");
    byTag.finderTags = QStringList{" 拟音 "};
    setRules({byTag});
    EXPECT_EQ(pass().report.updated, 1);
    EXPECT_EQ(soundAt(path("a.wav"))->category, "拟音与动作");

    ASSERT_EQ(::removexattr(path("a.wav").toUtf8().constData(), "user.xdg.tags"), 0);
    const ScanOutput untagged = pass();
    EXPECT_EQ(untagged.report.updated, 1);
    EXPECT_EQ(soundAt(path("a.wav"))->tags, QStringList{"mine"});
    EXPECT_EQ(soundAt(path("a.wav"))->category, "待试听");
    EXPECT_EQ(untagged.records.value(path("a.wav")).derivedTags, QStringList());
}

TEST_F(Inspection, MetadataRuleDoesNotMatchAFileWithoutMetadata)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 1));
    ScanRule r = rule("卡通与游戏");
    r.metadataContains = QStringList{"field recording"};
    setRules({r});
    pass();
    EXPECT_EQ(soundAt(path("a.wav"))->category, "待试听");
}

TEST_F(Inspection, RememberedBaseCategoryWinsOverTheName)
{
    ASSERT_TRUE(testwav::writeWav(path("rain.wav"), 1));
    pass();
    ASSERT_EQ(soundAt(path("rain.wav"))->category, "自然与环境");
    ScanRecord record = state.records.value(path("rain.wav"));
    record.baseCategory = QStringLiteral("卡通与游戏");
    state.records.insert(path("rain.wav"), record);
    setRules({});
    pass();
    EXPECT_EQ(soundAt(path("rain.wav"))->category, "卡通与游戏");
}

} // namespace
