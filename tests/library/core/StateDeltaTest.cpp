/*
 * Runs edits of a library state through between, encode, decode and applyTo, and compares the
 * replayed state with the edited one. The usual start is a base state of 40 sounds, 40 records and
 * 12 reports. Small builders derive each element from a number, so equal numbers give equal
 * elements and a test can rebuild the value it expects. Separate tests fix what a small change's
 * delta contains, that a delta that does not fit changes nothing, and which values and texts are
 * refused.
 */
#include "StateDelta.h"

#include <gtest/gtest.h>

#include <QtNumeric>
#include <functional>

// A change's delta: taken between two states that share their data as the save queue's do, written
// and read back, and applied to the first state, it must give the second exactly, order included.

namespace {

Sound sound(int i)
{
    Sound s{QStringLiteral("ID-%1").arg(i), QStringLiteral("脚步_%1").arg(i), QStringLiteral("/音效库/脚步_%1.wav").arg(i),
            QStringLiteral("音效库"), QStringLiteral("拟音与动作"), {QStringLiteral("脚步")}, {}};
    s.facts.duration = 1.5 + i;
    s.facts.format = QStringLiteral("WAV");
    // Odd sounds have a folder and even ones leave it at its default, so both forms pass through
    // the text.
    if (i % 2)
        s.facts.folder = QStringLiteral("子/%1").arg(i);
    return s;
}

ScanRecord record(int i)
{
    ScanRecord r;
    // Odd numbers get a creation date and even ones none. The digest below repeats one letter from
    // a to f: record 7 has 64 times b.
    r.stamp = FileStamp{1000 + i, 760000000.125 + i, i % 2 ? std::optional<double>(1.5) : std::nullopt, {}};
    r.digest = QString(64, QLatin1Char('a' + i % 6));
    r.revision = 3;
    return r;
}

ScanReport report(int i)
{
    ScanReport r;
    r.started = 780000000.0 + i;
    r.finished = r.started + 2;
    r.trigger = QStringLiteral("下载监测");
    r.folders = {QStringLiteral("/下载")};
    r.scanned = i;
    r.added = 1;
    r.byCategory.insert(QStringLiteral("待试听"), 1);
    r.add(QStringLiteral("/下载/%1.wav").arg(i), QStringLiteral("已收录"), QStringLiteral("待试听"), false);
    return r;
}

// Records are keyed by their sound's path, with numbers 0 to 39. The edits below rely on these
// keys and on the list lengths.
AudioState base()
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/音效库")};
    state.settings.revision = 2;
    for (int i = 0; i < 40; ++i) {
        state.items.append(sound(i));
        state.records.insert(state.items.last().path, record(i));
    }
    for (int i = 0; i < 12; ++i)
        state.recentReports.append(report(i));
    return state;
}

struct EditCase {
    const char *name;
    std::function<void(AudioState &)> edit;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const EditCase &edit, std::ostream *out)
{
    *out << edit.name;
}

class StateDeltaTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(StateDeltaTest, AppliedToTheOldStateGivesTheNewOneThroughItsText)
{
    const AudioState before = base();
    // A copy edited, as the save queue's changes are: whatever is not touched is shared.
    AudioState after = before;
    GetParam().edit(after);

    const StateDelta delta = StateDelta::between(before, after);
    QString error;
    const QByteArray text = delta.encode(&error);
    // encode() signals failure by an empty result, so even the delta of an unchanged state must
    // yield some text.
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    const std::optional<StateDelta> read = StateDelta::decode(text, &error);
    ASSERT_TRUE(read) << error.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(*read, delta);

    // Starts again from the old state and applies the delta that was read back, not the one taken,
    // so anything lost in the text would show.
    AudioState replayed = before;
    ASSERT_TRUE(read->applyTo(replayed, &error)) << error.toStdString();
    EXPECT_EQ(replayed, after);
    // A delta is empty exactly when nothing changed; "nothing" is the case where both sides are
    // true.
    EXPECT_EQ(delta.isEmpty(), before == after);
}

// Items and reports are lists, where position counts; records are keyed by path, so an edit there
// sets or removes an entry. The list edits cover both ends, the middle, a move, a full reversal
// and an empty result.
INSTANTIATE_TEST_SUITE_P(
    Edits, StateDeltaTest,
    ::testing::Values(
        EditCase{"nothing", [](AudioState &) {}},
        EditCase{"settingChanged", [](AudioState &s) { s.settings.watchDownloads = !s.settings.watchDownloads; }},
        EditCase{"folderAdded", [](AudioState &s) { s.settings.folders.append(QStringLiteral("/新文件夹")); }},
        EditCase{"soundAppended",
                 [](AudioState &s) {
                     s.items.append(sound(100));
                     s.records.insert(s.items.last().path, record(100));
                 }},
        EditCase{"soundPrepended", [](AudioState &s) { s.items.prepend(sound(101)); }},
        EditCase{"soundReplacedInPlace", [](AudioState &s) { s.items[17].name = QStringLiteral("改名"); }},
        EditCase{"factChangedOnly", [](AudioState &s) { s.items[3].facts.duration = std::nullopt; }},
        EditCase{"soundRemoved", [](AudioState &s) { s.items.removeAt(20); }},
        EditCase{"firstAndLastRemoved",
                 [](AudioState &s) {
                     // Leaves sounds 1 to 38, one unbroken stretch that starts at 1 in the old
                     // list.
                     s.items.removeFirst();
                     s.items.removeLast();
                 }},
        EditCase{"soundMoved", [](AudioState &s) { s.items.move(2, 35); }},
        EditCase{"reversed", [](AudioState &s) { std::reverse(s.items.begin(), s.items.end()); }},
        EditCase{"everyOtherReplaced",
                 [](AudioState &s) {
                     // Changes sounds 0, 2 and so on up to 38, so no two neighbours are both
                     // unchanged.
                     for (int i = 0; i < s.items.size(); i += 2)
                         s.items[i].category = QStringLiteral("武器与冲击");
                 }},
        EditCase{"listEmptied", [](AudioState &s) { s.items.clear(); }},
        EditCase{"repeatedIdsKeptInOrder",
                 [](AudioState &s) {
                     // Sounds 5 and 6 now share ID-6 and then trade places, so an id alone does
                     // not tell them apart, yet the order must come back exactly.
                     s.items[5].id = s.items[6].id;
                     s.items.swapItemsAt(5, 6);
                 }},
        EditCase{"newListOfTheSameSounds",
                 [](AudioState &s) {
                     // A pass hands back a list it built: equal sounds in other places in memory.
                     QList<Sound> rebuilt;
                     for (const Sound &one : std::as_const(s.items))
                         rebuilt.append(Sound(one));
                     // The one difference in value; the other 39 sounds are equal copies.
                     rebuilt[9].tags.append(QStringLiteral("新标签"));
                     s.items = rebuilt;
                 }},
        EditCase{"recordChanged", [](AudioState &s) { s.records[QStringLiteral("/音效库/脚步_4.wav")].revision = 9; }},
        EditCase{"recordDateChangedOnly", [](AudioState &s) { s.records[QStringLiteral("/音效库/脚步_8.wav")].stamp.modified += 1e-6; }},
        EditCase{"recordAdded", [](AudioState &s) { s.records.insert(QStringLiteral("/新/x.wav"), record(7)); }},
        EditCase{"recordRemoved", [](AudioState &s) { s.records.remove(QStringLiteral("/音效库/脚步_11.wav")); }},
        EditCase{"recordsRemovedAndAdded",
                 [](AudioState &s) {
                     s.records.remove(QStringLiteral("/音效库/脚步_1.wav"));
                     s.records.remove(QStringLiteral("/音效库/脚步_2.wav"));
                     s.records.insert(QStringLiteral("/新/y.wav"), record(2));
                 }},
        EditCase{"recordsRehashed",
                 [](AudioState &s) {
                     // Enough new keys that the table grows: the two walks part everywhere.
                     for (int i = 0; i < 200; ++i)
                         s.records.insert(QStringLiteral("/多/%1.wav").arg(i), record(i));
                 }},
        EditCase{"recordsCleared", [](AudioState &s) { s.records.clear(); }},
        EditCase{"reportPrependedOldestDropped",
                 [](AudioState &s) {
                     // Makes 13 reports before the oldest goes: the length is 12 again, but each
                     // kept report has moved down by one.
                     s.recentReports.prepend(report(50));
                     s.recentReports.removeLast();
                 }},
        EditCase{"reportsCleared", [](AudioState &s) { s.recentReports.clear(); }},
        EditCase{"reportDetailChanged", [](AudioState &s) { s.recentReports[4].details[0].note = QStringLiteral("改"); }},
        EditCase{"everything",
                 [](AudioState &s) {
                     s.settings.revision += 1;
                     // Shifts the later sounds by one, so the removal at 30 takes out sound 29,
                     // whose record stays.
                     s.items.insert(10, sound(200));
                     s.items.removeAt(30);
                     s.records.remove(QStringLiteral("/音效库/脚步_0.wav"));
                     s.records[QStringLiteral("/音效库/脚步_3.wav")].error = QStringLiteral("无法解码");
                     s.recentReports.prepend(report(60));
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StateDeltaSize, ADownloadIsWrittenAsItsOwnSoundRecordAndReport)
{
    const AudioState before = base();
    AudioState after = before;
    after.items.append(sound(300));
    after.records.insert(after.items.last().path, record(300));
    after.recentReports.prepend(report(300));
    after.recentReports.removeLast();

    const StateDelta delta = StateDelta::between(before, after);
    ASSERT_TRUE(delta.items);
    // A run is a start in the old list, a count and new elements. {0, 40, {}} keeps all forty old
    // sounds; a start of -1 marks elements carried in the delta itself.
    EXPECT_EQ(delta.items->runs, (QList<StateDelta::Run<Sound>>{{0, 40, {}}, {-1, 1, {sound(300)}}}));
    EXPECT_EQ(delta.recordsSet.size(), 1);
    EXPECT_TRUE(delta.recordsRemoved.isEmpty());
    ASSERT_TRUE(delta.recentReports);
    // The new report comes first, then old reports 0 to 10. The twelfth is dropped simply by being
    // in no run.
    EXPECT_EQ(delta.recentReports->runs,
              (QList<StateDelta::Run<ScanReport>>{{-1, 1, {report(300)}}, {0, 11, {}}}));
    // Unchanged settings are absent from the delta rather than repeated.
    EXPECT_FALSE(delta.settings);
}

TEST(StateDeltaApply, ADeltaThatDoesNotFitLeavesTheStateAsItWas)
{
    const AudioState before = base();
    AudioState after = before;
    after.items.removeLast();
    after.records.remove(QStringLiteral("/音效库/脚步_5.wav"));
    const StateDelta delta = StateDelta::between(before, after);

    // Another state: one sound fewer, and without the record the delta removes.
    AudioState other = before;
    // Leaves 39 sounds where the delta was taken from 40.
    other.items.removeFirst();
    QString error;
    AudioState untouched = other;
    EXPECT_FALSE(delta.applyTo(other, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(other, untouched);

    other = before;
    // Here the sound list fits and just the record is gone. The delta also removes a sound, and
    // that must not stay behind when the record's removal fails.
    other.records.remove(QStringLiteral("/音效库/脚步_5.wav"));
    untouched = other;
    EXPECT_FALSE(delta.applyTo(other, &error));
    EXPECT_EQ(other, untouched);
}

TEST(StateDeltaText, ADateThatIsNotANumberCannotBeWritten)
{
    const AudioState before = base();
    AudioState after = before;
    // JSON has no number for NaN, so encoding has to give an empty text and an error.
    after.records[QStringLiteral("/音效库/脚步_5.wav")].stamp.modified = qQNaN();
    QString error;
    EXPECT_TRUE(StateDelta::between(before, after).encode(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(StateDeltaText, ReadingIsStrict)
{
    // In the text a pair of numbers is a kept run, start and count, and an array of objects holds
    // new sounds. The last three texts have a wrong type: a number as a removed path, an array at
    // the top level and a number as the settings.
    for (const char *text : {R"({"items":[[0,1]]})",                       // no length of the old list
                             R"({"itemsBefore":3,"items":[[0,0]]})",        // an empty run
                             R"({"itemsBefore":3,"items":[[-1,2]]})",       // a run before the list
                             R"({"itemsBefore":3,"items":[{"id":"x"}]})",   // a sound not in a run
                             R"({"itemsBefore":3,"items":[[{"id":"x"}]]})", // a sound missing its keys
                             R"({"records":{"/a":{"revision":1}}})",        // a record without its stamp
                             R"({"removed":[1]})", R"([])", R"({"settings":1})"}) {
        // Declared inside the loop, so that an earlier message cannot satisfy the check for a
        // later text.
        QString error;
        EXPECT_FALSE(StateDelta::decode(QByteArray(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

} // namespace
