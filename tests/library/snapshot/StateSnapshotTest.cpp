/*
 * Checks the binary snapshot kept beside library.json, which lets a library start from mapped
 * memory and not from parsed JSON. The fixture writes a store and, where needed, a snapshot of it;
 * tests then start a library and compare its state with a plain read of the JSON. Stale or damaged
 * snapshots must be refused, the JSON loaded instead and a good snapshot written on request. Other
 * tests cover changes after a snapshot start, the journal whose first bytes a snapshot includes,
 * the search tables it brings, and the checksum that guards its header and tables.
 */
#include "AudioLibrary.h"
#include "Checksum64.h"
#include "SearchOracle.h"
#include "SnapshotLayout.h"
#include "StateCoding.h"
#include "StateFile.h"
#include "StateSnapshot.h"
#include "StoreJournal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>

namespace {

using namespace SnapshotLayout;

// Every fact a sound, a record, the settings and the reports can hold, each optional one both
// present and absent, with texts that are empty, outside the BMP or hold a lone surrogate.
AudioState richState()
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/home/设计师/音效"), QStringLiteral("/media/盘/Field Recordings")};
    state.settings.watchDownloads = true;
    state.settings.revision = 3;
    ScanRule rule;
    rule.label = QStringLiteral("镜头转场");
    rule.category = QStringLiteral("转场与掠过");
    rule.nameContains = QStringList{QStringLiteral("whoosh")};
    state.settings.rules = {rule};

    Sound rain{QStringLiteral("A-1"), QStringLiteral("雨声 \"大\""), QStringLiteral("/音效/雨声.wav"),
               QStringLiteral("下载"), QStringLiteral("自然与环境"), {QStringLiteral("雨"), QStringLiteral("城市")},
               {QStringLiteral("/备份/雨声.wav"), QStringLiteral("/备份2/雨声.wav")}};
    rain.facts = SoundFacts{22.5, QStringLiteral("WAV"), QStringLiteral("pcm_s24le"), 48000, 2, 24,
                            QStringLiteral("雨声/近景"), QStringLiteral("DESCRIPTION: 雨\nTake 2")};
    Sound emoji{QStringLiteral("B-2"), QString::fromUcs4(U"emoji \U0001F600"), QStringLiteral("/x/\\back\tslash.wav"),
                QStringLiteral("音效库"), QStringLiteral("待试听"), {}, {}};
    emoji.facts.folder = QString();   // known: the top of its scan folder
    // Ends in a lone high surrogate, which is not valid UTF-16. Source, category and tags repeat
    // those of the first sound, so the snapshot has equal values to store once.
    Sound plain{QStringLiteral("C-3"), QStringLiteral("Door") + QChar(0xD800), QStringLiteral("/音效/door.wav"),
                QStringLiteral("下载"), QStringLiteral("自然与环境"), {QStringLiteral("雨"), QStringLiteral("城市")}, {}};
    // A known duration of zero, which must not come back as an unknown one.
    plain.facts.duration = 0.0;
    Sound empty{QStringLiteral("D-4"), QString(), QStringLiteral("/音效/empty.wav"), QString(), QString(), {}, {}};
    state.items = {rain, emoji, plain, empty};

    ScanRecord full;
    // 0.1 + 0.2 is not exactly 0.3 as a double, and neither it nor the 1.0 / 3.0 below has a short
    // decimal form. A writer that rounded them would fail the comparison of states.
    full.stamp = FileStamp{123456789, 760123456.123456789, 0.1 + 0.2, {QStringLiteral("拟音")}};
    full.digest = QString(64, QLatin1Char('a'));
    full.revision = -1;
    full.error = QStringLiteral("系统音频解码器无法打开文件");
    full.baseCategory = QStringLiteral("待试听");
    // Present but empty, which must stay distinct from the record below, where the list is absent.
    full.derivedTags = QStringList{};
    ScanRecord bare;
    bare.stamp = FileStamp{0, 1.0 / 3.0, std::nullopt, {}};
    bare.revision = 3;
    ScanRecord tagged = bare;
    tagged.derivedTags = QStringList{QStringLiteral("雨"), QStringLiteral("城市")};
    tagged.digest = QString(64, QLatin1Char('b'));
    // The keys cover each relation a record can have to the items: the path of a sound, an
    // alternate of a sound, and, in the last one, no sound at all.
    state.records.insert(QStringLiteral("/音效/雨声.wav"), full);
    state.records.insert(QStringLiteral("/x/\\back\tslash.wav"), bare);
    state.records.insert(QStringLiteral("/备份/雨声.wav"), tagged);
    state.records.insert(QStringLiteral("/不在列表/gone.wav"), bare);

    ScanReport report;
    report.started = 760000000.25;
    report.finished = 760000012.5;
    report.trigger = QStringLiteral("下载监测");
    report.folders = {QStringLiteral("/home/me/Downloads")};
    report.scanned = 7;
    report.added = 1;
    report.byCategory = {{QStringLiteral("自然与环境"), 2}};
    report.add(QStringLiteral("/音效/雨声.wav"), QStringLiteral("已收录"), QStringLiteral("自然与环境"), false);
    report.add(QStringLiteral("/bad.wav"), QStringLiteral("失败"), QStringLiteral("无法打开"), true);
    state.recentReports = {report};
    return state;
}

// Holds no sounds, so whatever items a started library shows were read from the store or the
// snapshot.
Catalog seedCatalog()
{
    Catalog catalog;
    catalog.categories = {{QStringLiteral("自然与环境"), QStringLiteral("rain")}, {QStringLiteral("待试听"), QString()}};
    return catalog;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // Rewrites the file under its own name and does not replace it by rename. A failed assertion
    // ends this helper only.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The address ranges at which this process maps `path`.
QList<std::pair<quintptr, quintptr>> mappedRanges(const QString &path)
{
    QList<std::pair<quintptr, quintptr>> ranges;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string wanted = QFile::encodeName(path).toStdString();
    while (std::getline(maps, line)) {
        // The path is the last column of a line in /proc/self/maps, so comparing the end of the
        // line is enough. One file can appear on several lines, and each gives a range.
        if (line.size() < wanted.size() || line.compare(line.size() - wanted.size(), wanted.size(), wanted) != 0)
            continue;
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        // A line starting "7f10000-7f12000 r--p" gives the range from 0x7f10000 up to, but not
        // including, 0x7f12000.
        ranges.append({quintptr(std::stoull(line.substr(0, dash), nullptr, 16)),
                       quintptr(std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16))});
    }
    return ranges;
}

// The text lies in the mapping of `path`, not on the heap.
bool viewsMapping(const QString &text, const QList<std::pair<quintptr, quintptr>> &ranges)
{
    const quintptr at = quintptr(text.constData());
    // Two conditions: the characters lie inside a mapped range, and the string owns no buffer.
    // QString reports a capacity of 0 for data it merely refers to, and a copy of its own would
    // have a larger one.
    const bool inside = std::any_of(ranges.cbegin(), ranges.cend(),
                                    [&](const auto &range) { return at >= range.first && at < range.second; });
    return inside && text.capacity() == 0;
}

// A snapshot file, changed on purpose: its header and tables as the writer left them.
class SnapshotBytes {
public:
    explicit SnapshotBytes(const QString &path) : m_path(path), m_bytes(readAll(path)) {}

    Header header() const
    {
        // Copied out byte by byte, so the byte array needs no particular alignment. It must hold
        // at least a whole header, which is why the cases that shorten the file cut the bytes
        // directly and don't ask for the header afterwards.
        Header header;
        std::memcpy(&header, m_bytes.constData(), sizeof header);
        return header;
    }
    void setHeader(Header header, bool keepChecksum = false)
    {
        // The checksum covers the header bytes in front of its own field. It is recomputed after
        // an edit so that the reader gets past the checksum and has to reject the edited field
        // itself.
        if (!keepChecksum)
            header.checksum = Checksum64::of(&header, offsetof(Header, checksum));
        std::memcpy(m_bytes.data(), &header, sizeof header);
    }
    QByteArray &bytes() { return m_bytes; }

    // `change` edits the table's bytes; its checksum (and the header's) then follow, so only
    // what the edit did is wrong.
    void editTable(Table table, const std::function<void(char *bytes, std::size_t size)> &change)
    {
        // The order matters: the data is changed first, then the table's checksum is taken, and
        // the header goes back last because its own checksum covers the table checksums.
        Header h = header();
        char *start = m_bytes.data() + h.tables[table].offset;
        change(start, h.tables[table].size);
        h.tables[table].checksum = Checksum64::of(start, h.tables[table].size);
        setHeader(h);
    }
    void save() const { writeAll(m_path, m_bytes); }

private:
    QString m_path;
    QByteArray m_bytes;
};

class StateSnapshotTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeStore(richState());
    }

    QString store() const { return dir.filePath(QStringLiteral("library/library.json")); }
    QString snapshot() const { return StateSnapshot::pathFor(store()); }
    QString journal() const { return StoreJournal::pathOf(store()); }

    // The write returns an error when it fails, so an empty result means success.
    void writeStore(const AudioState &state) { ASSERT_FALSE(StateFile::write(store(), state).has_value()); }
    // The reference for the tests: reads library.json directly, with neither the snapshot nor the
    // journal involved. As it returns a value it can only use EXPECT, so a failed read is reported
    // and an empty state comes back.
    AudioState plainLoad() const
    {
        QString error;
        int errorNumber = 0;
        const std::optional<AudioState> state = readState(store(), &error, &errorNumber);
        EXPECT_TRUE(state) << error.toStdString();
        return state.value_or(AudioState{});
    }
    // Writes what the JSON gives back, not the state the fixture started from, so snapshot and
    // JSON agree by construction. The argument is the number of journal bytes the snapshot is said
    // to include.
    void writeSnapshot(qint64 journalLength = 0)
    {
        ASSERT_FALSE(StateSnapshot::write(store(), plainLoad(), journalLength).has_value());
    }
    std::unique_ptr<AudioLibrary> start()
    {
        return std::make_unique<AudioLibrary>(seedCatalog(), store(), dir.filePath(QStringLiteral("Downloads")));
    }

    // A start that could not use the snapshot: the state is the JSON's, and the snapshot the
    // window then asks for is one the next start uses.
    void expectLoadedFromJsonAndRebuilt()
    {
        const AudioState expected = plainLoad();
        {
            // The inner scope ends this library before the next start, so the second one finds
            // only what is on disk.
            auto library = start();
            ASSERT_FALSE(library->startedFromSnapshot());
            EXPECT_EQ(library->state(), expected);
            // The spy must exist before the request, or the signal could be missed. Its one
            // argument tells whether a snapshot was written.
            QSignalSpy written(library.get(), &AudioLibrary::snapshotWritten);
            library->refreshSnapshot();
            ASSERT_TRUE(written.wait(30000));
            EXPECT_TRUE(written.at(0).at(0).toBool());
        }
        auto again = start();
        EXPECT_TRUE(again->startedFromSnapshot());
        EXPECT_EQ(again->state(), expected);
    }

    QTemporaryDir dir;
};

TEST_F(StateSnapshotTest, AStartFromTheSnapshotHasTheStateOfTheJsonAndViewsItsStrings)
{
    writeSnapshot();
    const AudioState expected = plainLoad();
    auto library = start();
    ASSERT_TRUE(library->startedFromSnapshot());
    // Read after the start, since the mapping does not exist before it.
    const QList<std::pair<quintptr, quintptr>> ranges = mappedRanges(snapshot());
    ASSERT_FALSE(ranges.isEmpty());
    // The items are there at once; the records follow, and state() waits for them.
    const Sound &rain = library->items().at(0);
    for (const QString *text : {&rain.id, &rain.name, &rain.path, &rain.source, &rain.category, &rain.tags.at(0),
                                &rain.alternates.at(0), &rain.facts.format, &*rain.facts.folder, &rain.facts.text})
        EXPECT_TRUE(viewsMapping(*text, ranges)) << text->toStdString();
    EXPECT_EQ(library->state(), expected);
    // value() returns a copy of the record, but copying a QString shares its characters, so the
    // digest still points at the original place.
    const ScanRecord &full = library->state().records.value(QStringLiteral("/音效/雨声.wav"));
    EXPECT_TRUE(viewsMapping(*full.digest, ranges));
    // Looks at the key stored in the map; the literal used for the search has characters of its
    // own.
    EXPECT_TRUE(viewsMapping(library->state().records.constFind(QStringLiteral("/音效/雨声.wav")).key(), ranges));
    // Equal values are stored once: the path is the record key's text, the sources one text.
    EXPECT_EQ(library->state().records.constFind(rain.path).key().constData(), rain.path.constData());
    EXPECT_EQ(library->items().at(2).source.constData(), rain.source.constData());
    // A snapshot start writes no snapshot of its own.
    QSignalSpy written(library.get(), &AudioLibrary::snapshotWritten);
    library->refreshSnapshot();
    library->waitForSnapshot();
    // Delivers signals that may still be queued, so that an empty spy really means nothing was
    // written.
    QCoreApplication::processEvents();
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(StateSnapshotTest, AChangeAfterASnapshotStartIsSavedAndLeavesTheMappingAlone)
{
    writeSnapshot();
    // Kept to prove afterwards that the change did not write through to the file.
    const QByteArray before = readAll(snapshot());
    AudioState expected = plainLoad();
    auto library = start();
    ASSERT_TRUE(library->startedFromSnapshot());
    // Another view of the same text. It must still read as before once the item has been renamed.
    const QString oldName = library->items().at(0).name;
    bool saved = false;
    library->change(
        [](AudioState &next) {
            // Appending to a text that refers to the mapping makes the string copy its characters
            // first, so the mapped bytes stay as they are.
            next.items[0].name += QStringLiteral("（改）");
            next.items[1].tags.append(QStringLiteral("新"));
            next.records[QStringLiteral("/音效/雨声.wav")].error.reset();
            return std::optional<QString>();
        },
        [&saved](bool written) { saved = written; });
    library->waitForWrites();
    ASSERT_TRUE(saved);
    const Sound &renamed = library->items().at(0);
    EXPECT_EQ(renamed.name, oldName + QStringLiteral("（改）"));
    EXPECT_GT(renamed.name.capacity(), 0);   // a copy of its own
    EXPECT_EQ(oldName, QStringLiteral("雨声 \"大\""));
    EXPECT_EQ(readAll(snapshot()), before);

    // The same three edits applied to the state read from JSON. The result must match both the
    // library in memory and library.json on disk.
    expected.items[0].name += QStringLiteral("（改）");
    expected.items[1].tags.append(QStringLiteral("新"));
    expected.records[QStringLiteral("/音效/雨声.wav")].error.reset();
    EXPECT_EQ(library->state(), expected);
    EXPECT_EQ(plainLoad(), expected);
}

// The journal beside library.json: the snapshot covers its first N bytes and is used while they
// are unchanged; the changes appended after them (a run that ended before it folded them) are
// replayed on top.
TEST_F(StateSnapshotTest, UsedWhileTheJournalStillBeginsWithTheBytesItIncludes)
{
    // Each change touches an item and a record, so a replay that brought back only one of the two
    // would be noticed.
    const auto renameFirst = [](const QString &name) {
        return [name](AudioState &next) {
            next.items[0].name = name;
            next.records[QStringLiteral("/音效/雨声.wav")].revision += 1;
            return std::optional<QString>();
        };
    };
    // Files kept under a second name survive the quit, which replaces them by rename.
    const auto keep = [](const QString &path) {
        // A hard link keeps the old content reachable: a rename over the first name replaces that
        // name only, and the kept name still leads to the earlier file.
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".kept").constData()), 0);
    };
    const auto restore = [](const QString &path) {
        ASSERT_EQ(::rename(QFile::encodeName(path + ".kept").constData(), QFile::encodeName(path).constData()), 0);
    };

    AudioState expected;
    qint64 included = 0;
    {
        auto library = start();
        // The first change writes library.json whole (it named no journal); the next are appended.
        for (const QString &name : {QStringLiteral("一"), QStringLiteral("二")}) {
            library->change(renameFirst(name));
            library->waitForWrites();
        }
        // The snapshot still being written for the first change could otherwise replace the one
        // this test writes a few lines below.
        library->waitForSnapshot();   // of the first change's fold
        // The journal's length after the second change. The snapshot is built from the store with
        // that much applied, so it already holds the name 二, while 三 will lie beyond this length.
        included = QFileInfo(journal()).size();
        QString error;
        // Unlike plainLoad(), this read includes the changes in the journal.
        const std::optional<AudioState> stored = StoreJournal::readStore(store(), &error);
        ASSERT_TRUE(stored) << error.toStdString();
        ASSERT_FALSE(StateSnapshot::write(store(), *stored, included).has_value());
        keep(snapshot());

        library->change(renameFirst(QStringLiteral("三")));
        library->waitForWrites();
        ASSERT_GT(QFileInfo(journal()).size(), included);
        // Kept only now, with the third change in the journal but not in the snapshot. The end of
        // this scope folds the journal, and the kept names preserve how things stood before that.
        keep(store());
        keep(journal());
        expected = *StoreJournal::readStore(store(), &error);
        ASSERT_EQ(expected.items.at(0).name, QStringLiteral("三"));
    }
    // Puts all three files back together, as a run that ended without folding would have left
    // them. Restoring only some would pair files from different moments.
    for (const QString &path : {store(), journal(), snapshot()})
        restore(path);

    auto library = start();
    EXPECT_TRUE(library->startedFromSnapshot());
    EXPECT_EQ(library->state(), expected);
    const std::optional<StateSnapshot::Start> read = StateSnapshot::read(store());
    ASSERT_TRUE(read);
    // The snapshot reports the length it includes, not the journal's present size, because the
    // replay has to begin at that point.
    EXPECT_EQ(read->journalLength, included);
}

// A run that made changes folds them at quit and leaves the snapshot of what it folded: the
// next start is from the snapshot again, with the state the run ended with.
TEST_F(StateSnapshotTest, AfterAQuitThatFoldedTheNextStartUsesTheSnapshot)
{
    AudioState expected;
    {
        auto library = start();
        for (const QString &name : {QStringLiteral("一"), QStringLiteral("二")}) {
            library->change([name](AudioState &next) {
                next.items[1].name = name;
                return std::optional<QString>();
            });
            library->waitForWrites();
        }
        expected = library->state();
    }
    // This read ignores the journal, so a match shows that the quit wrote the changes into
    // library.json itself.
    EXPECT_EQ(plainLoad(), expected);
    auto again = start();
    EXPECT_TRUE(again->startedFromSnapshot());
    EXPECT_EQ(again->state(), expected);
}

// One way to make a snapshot out of date. spoil gets the whole fixture because it changes the
// files around the snapshot and never the snapshot itself.
struct StaleCase {
    const char *name;
    std::function<void(StateSnapshotTest &)> spoil;
};

// Lets GoogleTest print the name of a case where it would otherwise show the raw bytes of the
// struct.
void PrintTo(const StaleCase &c, std::ostream *os) { *os << c.name; }

class StaleSnapshot : public StateSnapshotTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleSnapshot, IsNotUsedAndIsRebuilt)
{
    // 22 bytes in two entries of 11. The snapshot is told to include just the first, "change
    // one|". The journal cases change letters within those 11 bytes, cut the file down to 6, or
    // remove it.
    writeAll(journal(), "change one|change two|");
    writeSnapshot(11);
    GetParam().spoil(*this);
    QString why;
    EXPECT_FALSE(StateSnapshot::read(store(), &why));
    expectLoadedFromJsonAndRebuilt();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleSnapshot,
    ::testing::Values(
        StaleCase{"libraryJsonChanged",
                  [](StateSnapshotTest &test) {
                      // The changed name also changes what the JSON holds, so using the snapshot
                      // would bring back a name the store no longer has.
                      AudioState other = richState();
                      other.items[1].name = QStringLiteral("另一个名字");
                      test.writeStore(other);
                  }},
        StaleCase{"libraryJsonSameSizeOtherTime",
                  [](StateSnapshotTest &test) {
                      // The content and size end up the same, but the file is a new one and its
                      // time is set an hour back. Matching bytes alone must not make the snapshot
                      // usable.
                      const QByteArray same = readAll(test.store());
                      QFile::remove(test.store());
                      writeAll(test.store(), same);
                      QFile file(test.store());
                      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                                   QFileDevice::FileModificationTime));
                  }},
        StaleCase{"journalChangedWithinWhatItIncludes",
                  [](StateSnapshotTest &test) { writeAll(test.journal(), "change ONE|change two|"); }},
        StaleCase{"journalShortened", [](StateSnapshotTest &test) { writeAll(test.journal(), "change"); }},
        StaleCase{"journalGone", [](StateSnapshotTest &test) { QFile::remove(test.journal()); }}),
    [](const ::testing::TestParamInfo<StaleCase> &info) { return std::string(info.param.name); });

// One way to damage the snapshot file itself. The name is a std::string because some names are put
// together in a loop.
struct CorruptCase {
    std::string name;
    std::function<void(SnapshotBytes &)> spoil;
};

void PrintTo(const CorruptCase &c, std::ostream *os) { *os << c.name; }

class CorruptSnapshot : public StateSnapshotTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptSnapshot, IsNotUsedAndIsRebuilt)
{
    // A good snapshot comes first, so the damage done below is the only reason it can be refused.
    writeSnapshot();
    SnapshotBytes bytes(snapshot());
    GetParam().spoil(bytes);
    bytes.save();
    QString why;
    EXPECT_FALSE(StateSnapshot::read(store(), &why));
    expectLoadedFromJsonAndRebuilt();
}

std::vector<CorruptCase> corruptCases()
{
    // Some cases change bytes and leave the checksums wrong. Those that go through setHeader() or
    // editTable() repair the checksums, so they reach the checks on the content behind them.
    std::vector<CorruptCase> cases{
        {"empty", [](SnapshotBytes &bytes) { bytes.bytes().clear(); }},
        {"truncated", [](SnapshotBytes &bytes) { bytes.bytes().chop(100); }},
        {"cutInTheHeader", [](SnapshotBytes &bytes) { bytes.bytes().truncate(sizeof(Header) / 2); }},
        {"extended", [](SnapshotBytes &bytes) { bytes.bytes().append(64, '\0'); }},
        {"headerByteFlipped", [](SnapshotBytes &bytes) { bytes.bytes()[offsetof(Header, itemCount)] ^= 1; }},
        {"anotherVersion",
         [](SnapshotBytes &bytes) {
             Header header = bytes.header();
             // Still a well-formed header with a matching checksum, so the version itself has to
             // be compared.
             header.version += 1;
             bytes.setHeader(header);
         }},
        {"anotherQt",
         [](SnapshotBytes &bytes) {
             Header header = bytes.header();
             header.qtVersion[0] = 'x';
             bytes.setHeader(header);
         }},
        {"tableOutsideTheFile",
         [](SnapshotBytes &bytes) {
             Header header = bytes.header();
             // Starts 64 bytes past the end of the file, while the table's size is left as it was.
             header.tables[sounds].offset = header.fileSize + 64;
             bytes.setHeader(header);
         }},
        {"tableSizeOverflowing",
         [](SnapshotBytes &bytes) {
             Header header = bytes.header();
             // This is 2^64 - 64, so adding an offset wraps around: 256 plus this size gives 192,
             // which looks as if it fitted. A range check that simply adds the two would accept
             // the table.
             header.tables[texts].size = ~uint64_t(0) - 63;
             bytes.setHeader(header);
         }},
        // Checksums that match entries pointing where they must not: refused, never followed.
        {"soundTextOutsideThePool",
         [](SnapshotBytes &bytes) {
             bytes.editTable(sounds, [](char *data, std::size_t) {
                 // The two numbers add up to 0xFFFFFFF0, which still fits in 32 bits. The sum does
                 // not wrap, and the text simply lies far outside the pool.
                 reinterpret_cast<SoundEntry *>(data)[1].name = Text{0xFFFFFF00u, 0xF0};
             });
         }},
        {"soundListOutsideTheLists",
         [](SnapshotBytes &bytes) {
             // The number of a list far beyond the few lists this small state produces.
             bytes.editTable(sounds, [](char *data, std::size_t) { reinterpret_cast<SoundEntry *>(data)[0].tags = 999999; });
         }},
        {"recordTextOutsideThePool",
         [](SnapshotBytes &bytes) {
             bytes.editTable(records, [](char *data, std::size_t) {
                 // The opposite of the case for sounds: a small first number with a huge second
                 // one, so checking only where the text starts would not be enough.
                 reinterpret_cast<RecordEntry *>(data)[0].digest = Text{7, 0x7FFFFFFF};
             });
         }},
        {"listOutsideItsTexts",
         [](SnapshotBytes &bytes) {
             bytes.editTable(lists, [](char *data, std::size_t size) {
                 // The last list is chosen because no further list follows it. Its table entry is
                 // where it should be, and only the number of texts it claims runs too far.
                 reinterpret_cast<ListEntry *>(data)[size / sizeof(ListEntry) - 1].count = 1000;
             });
         }},
        {"emptyListNotEmpty",
         [](SnapshotBytes &bytes) {
             // Entry 0 stands for the empty list, so a count of 1 contradicts what other entries
             // rely on when they refer to it.
             bytes.editTable(lists, [](char *data, std::size_t) { reinterpret_cast<ListEntry *>(data)[0].count = 1; });
         }},
        {"nameStartsOutOfOrder",
         [](SnapshotBytes &bytes) {
             // Makes the second start far larger than the fixture's few short names allow, so the
             // starts no longer rise in order.
             bytes.editTable(nameStarts, [](char *data, std::size_t) { reinterpret_cast<uint32_t *>(data)[1] = 100000; });
         }},
        {"groupNumberOutsideTheGroups",
         [](SnapshotBytes &bytes) {
             // The fixture has four sounds, so there cannot be a group with this number. Following
             // it would read outside the table of groups.
             bytes.editTable(itemGroups, [](char *data, std::size_t) { reinterpret_cast<uint32_t *>(data)[0] = 4000; });
         }},
        {"folderNumberOutsideTheFolders",
         [](SnapshotBytes &bytes) {
             bytes.editTable(itemFolders, [](char *data, std::size_t) { reinterpret_cast<uint32_t *>(data)[0] = 4000; });
         }},
        {"settingsNotJson",
         [](SnapshotBytes &bytes) { bytes.editTable(settings, [](char *data, std::size_t) { data[0] = '['; }); }},
    };
    // A byte flipped in the middle of each table, its checksum left as it was.
    for (uint32_t table = 0; table < tableCount; ++table) {
        // The table number is captured by value, because the lambda runs long after the loop has
        // ended. It also keeps the names unique, as GoogleTest requires.
        cases.push_back({"byteFlippedInTable" + std::to_string(table), [table](SnapshotBytes &bytes) {
                             const TableEntry &entry = bytes.header().tables[table];
                             // An empty table has no byte to flip. The rich state must therefore
                             // put something into each table, and a table added later without data
                             // in the fixture fails here.
                             ASSERT_GT(entry.size, 0u) << "table " << table << " is empty in the fixture";
                             bytes.bytes()[qsizetype(entry.offset + entry.size / 2)] ^= 0x10;
                         }});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptSnapshot, ::testing::ValuesIn(corruptCases()),
                         [](const ::testing::TestParamInfo<CorruptCase> &info) { return info.param.name; });

TEST_F(StateSnapshotTest, NoSnapshotIsWrittenForALibraryJsonReplacedSinceItWasRead)
{
    auto library = start();
    ASSERT_FALSE(library->startedFromSnapshot());
    AudioState other = richState();
    other.items.removeLast();
    // Replaces the file after the library has read it, now with one sound fewer. A snapshot of the
    // older state beside this file could bring the removed sound back at the next start.
    writeStore(other);
    QSignalSpy written(library.get(), &AudioLibrary::snapshotWritten);
    library->refreshSnapshot();
    ASSERT_TRUE(written.wait(30000));
    // The request is still answered, with false, so whoever waits for the signal is not left
    // waiting.
    EXPECT_FALSE(written.at(0).at(0).toBool());
    EXPECT_FALSE(QFile::exists(snapshot()));
}

// A change before the window asked: the state as read is not kept for a snapshot (it could keep
// a second copy of the items alive), and none of it is written; the snapshot there is the one of
// the changed state, written when the change made library.json whole.
TEST_F(StateSnapshotTest, NoSnapshotOfTheStateAsReadOnceAChangeWasMade)
{
    auto library = start();
    ASSERT_FALSE(library->startedFromSnapshot());
    QSignalSpy written(library.get(), &AudioLibrary::snapshotWritten);
    library->change([](AudioState &next) {
        next.settings.watchDownloads = false;
        return std::optional<QString>();
    });
    library->waitForWrites();
    library->waitForSnapshot();
    QCoreApplication::processEvents();
    // The change may have led to a snapshot of its own. Only the number of signals is remembered,
    // and the request that follows must not add one.
    const qsizetype afterChange = written.size();

    library->refreshSnapshot();
    library->waitForSnapshot();
    QCoreApplication::processEvents();
    EXPECT_EQ(written.size(), afterChange);
    const std::optional<StateSnapshot::Start> read = StateSnapshot::read(store());
    // The state as read had this setting on, so finding it off shows that the snapshot holds the
    // changed state. No usable snapshot is accepted as well.
    if (read)
        EXPECT_FALSE(read->state.settings.watchDownloads);
}

// The browser search, typed letter by letter against the plain rule, on a library started from
// the snapshot with the index tables it brought.
TEST_F(StateSnapshotTest, SearchOnALibraryStartedFromTheSnapshotAgreesWithTheRule)
{
    AudioState state;
    state.items = oracleLibrary(20000, 31);
    writeStore(state);
    // Written from the state in memory: names with lone surrogates do not survive UTF-8.
    ASSERT_FALSE(StateSnapshot::write(store(), state, 0).has_value());
    auto library = start();
    ASSERT_TRUE(library->startedFromSnapshot());
    ASSERT_EQ(library->items(), state.items);

    SearchAgainstOracle search(library->items(), oracleTerms());
    std::shared_ptr<const SearchTables> tables = library->takeSearchTables();
    ASSERT_TRUE(tables);
    // The tables are handed out once; a second call gets nothing.
    EXPECT_FALSE(library->takeSearchTables());
    // Offered before the first search, so that the index is already there when the first letter is
    // typed.
    search.offerTables(tables);
    search.check({SoundFilter::allSection, std::nullopt, {}, {}, {}}, "start");
    search.check({SoundFilter::allSection, std::nullopt, "ra", {}, {}}, "first word");
    EXPECT_TRUE(search.indexMadeAhead());
    // Words chosen for awkward letters and spacing: the Kelvin sign, whose lower case is a plain
    // k, the sharp s, an e followed by a combining accent, a capital sigma, a lone low surrogate,
    // and extra blanks around and between words.
    search.type({"rain do", "雨声", "\u212Ael", "\u00DF", "cafe\u0301", "  dio   b  ", "foot/w", "备份", "take 2",
                 "\u03A3", QString(QChar(0xDC00)), "07"});
    EXPECT_TRUE(search.indexMadeAhead());
}

// Tables for a list the items no longer are are not handed out.
TEST_F(StateSnapshotTest, SearchTablesOnlyForTheItemsAsLoaded)
{
    writeSnapshot();
    auto library = start();
    ASSERT_TRUE(library->startedFromSnapshot());
    // Shortens the list the tables were built for, so positions stored in them could point past
    // its end.
    library->change([](AudioState &next) {
        next.items.removeLast();
        return std::optional<QString>();
    });
    library->waitForWrites();
    EXPECT_FALSE(library->takeSearchTables());
}

TEST(Checksum64, IsXxh64AndTheSameFedInPieces)
{
    // The result XXH64 gives for no input with a seed of 0. The null pointer below must give the
    // same, as long as the length is 0.
    EXPECT_EQ(Checksum64::of("", 0), 0xEF46DB3751D8E999ull);
    EXPECT_EQ(Checksum64::of(nullptr, 0), 0xEF46DB3751D8E999ull);   // an empty table's data
    EXPECT_EQ(Checksum64::of("abc", 3), 0x44BC2CF5AD770999ull);
    // 100003 is 3125 blocks of 32 bytes plus 3 left over, so the handling of an incomplete last
    // block is tested too.
    QByteArray bytes(100003, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    const uint64_t whole = Checksum64::of(bytes.constData(), std::size_t(bytes.size()));
    // XXH64 works on blocks of 32 bytes. The steps fall below, on and just above that size, so
    // pieces leave partial blocks to carry over, and 4096 feeds many blocks at once.
    for (qsizetype step : {1, 5, 31, 32, 33, 4096}) {
        Checksum64 pieces;
        // The last piece is cut to what is left: with a step of 4096 there are 24 full pieces and
        // one of 1699 bytes.
        for (qsizetype at = 0; at < bytes.size(); at += step)
            pieces.add(bytes.constData() + at, std::size_t(std::min(step, bytes.size() - at)));
        EXPECT_EQ(pieces.value(), whole) << step;
    }
    // Flipping a single bit must give another checksum.
    bytes[500] = char(bytes[500] ^ 1);
    EXPECT_NE(Checksum64::of(bytes.constData(), std::size_t(bytes.size())), whole);
}

} // namespace
