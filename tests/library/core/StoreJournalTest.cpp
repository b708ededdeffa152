/*
 * Runs an AudioLibrary on a store in a temporary folder and compares what it holds in memory with
 * the bytes it leaves on disk. Most tests save a known state whole, push edits through change(),
 * call waitForWrites() so the files are settled, and only then look at them. What is stored is
 * judged in two ways: library.json decoded by itself, or library.json together with its journal
 * through StoreJournal. A generation string ties the two files together, and much of what is
 * checked follows from whether it matches. The last two tests leave the disk alone and check how
 * the JSON text is streamed out and read back in pieces.
 */
#include "AudioLibrary.h"
#include "ManualClock.h"
#include "StateCoding.h"
#include "JsonWriter.h"
#include "StateDelta.h"
#include "StateFile.h"
#include "StatePieces.h"
#include "StoreJournal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// The journal beside library.json, through the library: changes appended and replayed, folded at
// quit, when idle and past a size, a damaged tail dropped and reported, a journal of another
// library.json kept aside, and an older library.json alone left as it is.

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a test that cares
// about the difference has to ask QFile::exists as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when write() took every byte. The file closes, and so is flushed, on return, so the
// next reader sees all of it. QFile makes no folders, which is why callers run mkpath first for a
// store no library has opened yet.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// library.json on its own, as an older version reads it.
std::optional<AudioState> libraryAlone(const QString &store)
{
    // decodeState wants somewhere to put its reason; it is dropped here, and a failure reaches the
    // caller as an empty optional.
    QString error;
    return decodeState(readAll(store), &error);
}

// Builds the same state for the same count, so a test can compare with a fresh copy instead of
// keeping one. For i = 2 the sound is ID-2 at /音效库/雨声_2.wav, and its record carries 5002 and
// 760000002.5, a value a double holds exactly. The Chinese names take text beyond ASCII through
// every encoding.
AudioState someSounds(int count)
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/音效库")};
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/音效库/雨声_%1.wav").arg(i);
        state.items.append(Sound{QStringLiteral("ID-%1").arg(i), QStringLiteral("雨声_%1").arg(i), path,
                                 QStringLiteral("音效库"), QStringLiteral("自然与环境"), {}, {}});
        // The record goes under the same path as its sound, so each sound has exactly one record.
        ScanRecord record;
        record.stamp = FileStamp{5000 + i, 760000000.5 + i, std::nullopt, {}};
        record.revision = 1;
        state.records.insert(path, record);
    }
    return state;
}

// The folder is captured by value because the edit runs after this function has returned. The
// empty optional lets the change go through: withChanges expects it to be reported as saved.
SaveQueue::Edit addingFolder(const QString &folder)
{
    return [folder](AudioState &next) {
        next.settings.folders.append(folder);
        return std::optional<QString>();
    };
}

// The folder argument of store(), journal() and open() lets one test keep several stores side by
// side, such as "state" beside "copy" or "other", without one touching the files of another.
class StoreJournalTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // was never made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString store(const QString &folder = QStringLiteral("state")) const
    {
        return dir.filePath(folder + QStringLiteral("/library.json"));
    }
    QString journal(const QString &folder = QStringLiteral("state")) const { return StoreJournal::pathOf(store(folder)); }

    // Loading happens in the constructor: callers read state(), warning() and canSave() straight
    // away. To open the same folder twice, reset the first library before the second, since its
    // destructor may still fold and rewrite the files.
    std::unique_ptr<AudioLibrary> open(const QString &folder = QStringLiteral("state"))
    {
        return std::make_unique<AudioLibrary>(Catalog{}, store(folder), dir.filePath(QStringLiteral("Downloads")));
    }

    // A library of a few sounds, written whole, then `changes` folders added through the journal.
    std::unique_ptr<AudioLibrary> withChanges(int changes)
    {
        // After save() there is a library.json and a journal with no changes in it, so
        // withChanges(0) is the starting point for tests that measure what a change adds.
        auto library = open();
        EXPECT_TRUE(library->save(someSounds(30)));
        for (int i = 0; i < changes; ++i) {
            // The callback writes to this local by reference, so waitForWrites() has to stay
            // inside the loop body: the callback must have run before the variable goes out of
            // scope.
            bool saved = false;
            library->change(addingFolder(QStringLiteral("/改动%1").arg(i)), [&saved](bool ok) { saved = ok; });
            library->waitForWrites();
            EXPECT_TRUE(saved);
        }
        return library;
    }

    // The store's files as they are now, in another folder: what a crash, or a copy of the data
    // folder, leaves for the next start.
    void copyFiles(const QString &to)
    {
        // Call it after waitForWrites(), as it copies whatever is on disk at that moment.
        // QFile::copy does not overwrite, so each target folder serves once. An ASSERT failing
        // here leaves only this helper, not the test that called it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(store(to)).absolutePath()));
        ASSERT_TRUE(QFile::copy(store(), store(to)));
        if (QFile::exists(journal()))
            ASSERT_TRUE(QFile::copy(journal(), journal(to)));
    }

    // Deletes the folder when the fixture goes. The libraries are locals of the test bodies and
    // are destroyed earlier, so the fold at quit still finds its files.
    QTemporaryDir dir;
};

TEST_F(StoreJournalTest, AChangeIsAppendedLeavingLibraryJsonAsItWasAndIsReadBackFromACopy)
{
    auto library = withChanges(0);
    const QByteArray whole = readAll(store());
    // "Empty" means without changes, not without bytes, so the size is measured and later sizes
    // are compared with it.
    const qint64 emptyJournal = QFileInfo(journal()).size();
    EXPECT_EQ(library->storePosition().journalBytes, emptyJournal);
    EXPECT_EQ(library->storePosition().generation, StoreJournal::generationOf(store()));
    EXPECT_FALSE(library->storePosition().generation.isEmpty());

    library->change(addingFolder(QStringLiteral("/新")));
    library->change(addingFolder(QStringLiteral("/又新")));
    library->waitForWrites();
    // Byte equality shows that both changes went to the journal alone; a rewrite of library.json
    // would also have given it a new generation.
    EXPECT_EQ(readAll(store()), whole);
    EXPECT_GT(QFileInfo(journal()).size(), emptyJournal);
    EXPECT_EQ(library->storePosition().journalBytes, QFileInfo(journal()).size());

    // The replay is tried on a copy because destroying the first library would fold its journal,
    // leaving nothing to replay.
    copyFiles(QStringLiteral("copy"));
    auto copy = open(QStringLiteral("copy"));
    EXPECT_EQ(copy->state(), library->state());
    EXPECT_FALSE(copy->warning());
    EXPECT_TRUE(copy->canSave());
}

TEST_F(StoreJournalTest, FilesRemovedMeanwhileMakeTheNextChangeWriteTheWholeState)
{
    auto library = withChanges(1);
    // The open library is not told that its files are gone; the next change has to find out for
    // itself that there is nothing left to append to.
    ASSERT_TRUE(QFile::remove(journal()));
    ASSERT_TRUE(QFile::remove(store()));

    bool saved = false;
    library->change(addingFolder(QStringLiteral("/再")), [&saved](bool ok) { saved = ok; });
    library->waitForWrites();
    EXPECT_TRUE(saved);
    const std::optional<AudioState> alone = libraryAlone(store());
    ASSERT_TRUE(alone);
    // Comparing the whole state, not just the new folder, shows that the sounds and the folder
    // added before the removal were written again too.
    EXPECT_EQ(*alone, library->state());
    EXPECT_EQ(alone->settings.folders.last(), QStringLiteral("/再"));
}

TEST_F(StoreJournalTest, QuittingFoldsTheJournalIntoLibraryJson)
{
    auto library = withChanges(3);
    // State and generation are copied before reset(), as the destructor is what folds the journal.
    const AudioState state = library->state();
    const QString generation = library->storePosition().generation;
    library.reset();

    // An older version, which reads library.json alone, sees every change.
    const std::optional<AudioState> alone = libraryAlone(store());
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, state);
    // A fold gives library.json a new generation, so a journal belonging to the old one can no
    // longer be taken for its own.
    EXPECT_NE(StoreJournal::generationOf(store()), generation);
    // Replay needs a state to apply changes to. None are expected here, so its content does not
    // matter.
    AudioState replayed = someSounds(1);
    const StoreJournal::Replay replay = StoreJournal::replay(journal(), StoreJournal::generationOf(store()), replayed);
    EXPECT_EQ(replay.outcome, StoreJournal::Replay::Outcome::replayed);
    EXPECT_EQ(replay.changes, 0);
    EXPECT_EQ(replay.droppedBytes(), 0);
}

TEST_F(StoreJournalTest, QuittingWithAnEmptyJournalWritesNothing)
{
    withChanges(0).reset();
    // The bytes are read after the first library has quit, so the comparison covers only the
    // second one, which opens and closes without a change.
    const QByteArray whole = readAll(store());
    const QByteArray emptyJournal = readAll(journal());
    open().reset();
    EXPECT_EQ(readAll(store()), whole);
    EXPECT_EQ(readAll(journal()), emptyJournal);
}

TEST_F(StoreJournalTest, AnIdleMinuteFoldsTheJournal)
{
    auto library = withChanges(0);
    ManualClock clock;
    // Set before the first change, so that the idle wait runs on the manual clock and time passes
    // only through advance().
    library->setStoreClock(clock);
    std::optional<AudioState> folded;
    library->setFolded([&folded](const AudioState &state, const StorePosition &) { folded = state; });
    const QByteArray whole = readAll(store());

    library->change(addingFolder(QStringLiteral("/一")));
    library->waitForWrites();
    clock.advance(SaveQueue::idleFoldMs / 2);
    // Another change starts the wait again.
    library->change(addingFolder(QStringLiteral("/二")));
    library->waitForWrites();
    // Time since the first change is now half a wait plus a wait less 1 ms. Were the wait 1000 ms,
    // that would be 500 + 999 = 1499, well past a full wait, so a timer the second change had
    // failed to restart would have fired by now.
    clock.advance(SaveQueue::idleFoldMs - 1);
    // Gives a fold that started too early the chance to be delivered, so that the check after it
    // can fail.
    QCoreApplication::processEvents();
    EXPECT_FALSE(folded);
    EXPECT_EQ(readAll(store()), whole);

    clock.advance(1);
    // The clock only starts the fold; its result comes back through the event loop and has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return folded.has_value(); }));
    EXPECT_EQ(*folded, library->state());
    const std::optional<AudioState> alone = libraryAlone(store());
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, library->state());
    EXPECT_EQ(library->storePosition().generation, StoreJournal::generationOf(store()));
    // The journal that follows the fold is a new one, and the position must describe that one, or
    // the next append would go to the wrong place.
    EXPECT_EQ(library->storePosition().journalBytes, QFileInfo(journal()).size());
    // Nothing left to fold: no further wait runs.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(StoreJournalTest, AJournalPastItsSizeIsFoldedAfterTheChangeThatGrewIt)
{
    auto library = withChanges(0);
    StoreWriter::Limits limits;
    // The limit is the present size plus 200 bytes. The first folder name takes 4 bytes in UTF-8
    // and its change stays within that room; the second has 300 characters, so its name alone goes
    // past it.
    limits.foldAtBytes = QFileInfo(journal()).size() + 200;
    library->setStoreLimits(limits);
    int folds = 0;
    library->setFolded([&folds](const AudioState &, const StorePosition &) { ++folds; });

    library->change(addingFolder(QStringLiteral("/小")));
    library->waitForWrites();
    QCoreApplication::processEvents();
    EXPECT_EQ(folds, 0);
    library->change(addingFolder(QString(300, QLatin1Char('x'))));
    library->waitForWrites();
    ASSERT_TRUE(waitUntil([&] { return folds == 1; }));
    const std::optional<AudioState> alone = libraryAlone(store());
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, library->state());
}

TEST_F(StoreJournalTest, AChangeLargerThanTheLibraryIsWrittenWhole)
{
    auto library = withChanges(0);
    StoreWriter::Limits limits;
    limits.wholeAboveBytes = 1000;
    limits.wholeAboveShare = 0.25;
    library->setStoreLimits(limits);
    int folds = 0;
    library->setFolded([&folds](const AudioState &, const StorePosition &) { ++folds; });

    // Every sound renamed: a delta as large as the library.
    library->change([](AudioState &next) {
        for (Sound &sound : next.items)
            sound.name += QStringLiteral("（改）");
        return std::optional<QString>();
    });
    library->waitForWrites();
    // A state written whole is reported through the same callback as a fold, and has been by the
    // time waitForWrites() returns, so no events are processed first.
    EXPECT_EQ(folds, 1);
    const std::optional<AudioState> alone = libraryAlone(store());
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, library->state());
}

// How the end of the journal is damaged.
struct TailDamage {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    // Takes the journal's bytes and the offset where its last frame begins, and returns the full
    // new content of the file.
    std::function<QByteArray(const QByteArray &journal, qint64 lastFrame)> damage;
    // Whether the last change survives.
    bool lastKept;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TailDamage. Without it a failure would print the struct as raw bytes.
void PrintTo(const TailDamage &damage, std::ostream *out)
{
    *out << damage.name;
}

// Joins the helpers of the fixture with GetParam(), leaving the plain TEST_F tests without a
// parameter.
class DamagedTailTest : public StoreJournalTest, public ::testing::WithParamInterface<TailDamage> {};

TEST_P(DamagedTailTest, IsDroppedAndReportedKeepingTheChangesBeforeIt)
{
    auto library = withChanges(1);
    const AudioState first = library->state();
    // The size before the second change is the offset at which that change's frame will start.
    const qint64 lastFrame = QFileInfo(journal()).size();
    library->change(addingFolder(QStringLiteral("/last")));
    library->waitForWrites();
    const AudioState second = library->state();

    copyFiles(QStringLiteral("copy"));
    const QByteArray damaged = GetParam().damage(readAll(journal(QStringLiteral("copy"))), lastFrame);
    ASSERT_TRUE(writeAll(journal(QStringLiteral("copy")), damaged));
    // Where the valid part must end. Say the last frame starts at 200 and the journal ends at 260.
    // Chopping 5 bytes leaves 255, of which 200 are kept and 55 reported; 11 bytes of garbage make
    // 271, of which 260 are kept and 11 reported. The length comes from the first library's own
    // journal, which was not damaged.
    const qint64 kept = GetParam().lastKept ? QFileInfo(journal()).size() : lastFrame;

    auto reopened = open(QStringLiteral("copy"));
    EXPECT_EQ(reopened->state(), GetParam().lastKept ? second : first);
    EXPECT_TRUE(reopened->canSave());
    ASSERT_TRUE(reopened->warning());
    EXPECT_EQ(*reopened->warning(),
              QStringLiteral("本地索引的修改日志末尾损坏，已丢弃最后 %1 字节的未完成修改。").arg(damaged.size() - kept));
    // The position stops at the valid part, not at the end of the file, so the next frame follows
    // directly on the last good one.
    EXPECT_EQ(reopened->storePosition().journalBytes, kept);

    // The next change goes where the damage was: nothing of it hides the change.
    reopened->change(addingFolder(QStringLiteral("/之后")));
    reopened->waitForWrites();
    AudioState expected = reopened->state();
    QString error;
    const std::optional<AudioState> stored = StoreJournal::readStore(store(QStringLiteral("copy")), &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_EQ(*stored, expected);
    EXPECT_EQ(expected.settings.folders.last(), QStringLiteral("/之后"));
    // Nothing of the damage is left after it either, to be reported again.
    AudioState replayed = someSounds(1);
    const StoreJournal::Replay again
        = StoreJournal::replay(journal(QStringLiteral("copy")), StoreJournal::generationOf(store(QStringLiteral("copy"))), replayed);
    EXPECT_EQ(again.droppedBytes(), 0);
}

// Every case leaves the bytes before the last frame alone, so the first change must survive in all
// of them. The first four spoil the last frame and lose its change; the final two only add bytes
// after it. The garbage passes its length, 11, because QByteArray would otherwise stop at the
// first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedTailTest,
    ::testing::Values(TailDamage{"tornFrame", [](const QByteArray &j, qint64) { return j.chopped(5); }, false},
                      TailDamage{"onlyPartOfTheLength", [](const QByteArray &j, qint64 last) { return j.left(last + 3); }, false},
                      TailDamage{"badChecksum",
                                 [](const QByteArray &j, qint64 last) {
                                     // Still valid JSON: "/last" becomes "/mast"; only the checksum tells.
                                     QByteArray bytes = j;
                                     // Searching from the frame's offset puts the hit in the last
                                     // frame and leaves the change before it whole.
                                     const qsizetype at = bytes.indexOf("last", last);
                                     bytes[at] = 'm';
                                     return bytes;
                                 },
                                 false},
                      TailDamage{"lengthBeyondTheEnd",
                                 [](const QByteArray &j, qint64 last) {
                                     QByteArray bytes = j;
                                     // Only the length at the head of the frame is altered and the
                                     // content stays whole, so replay has to hold the length
                                     // against the bytes that remain.
                                     bytes[last + 3] = char(0x7f);
                                     return bytes;
                                 },
                                 false},
                      TailDamage{"garbageAfter", [](const QByteArray &j, qint64) { return j + QByteArray("\x13\x00\x00\x00garbage", 11); }, true},
                      TailDamage{"zerosAfter", [](const QByteArray &j, qint64) { return j + QByteArray(4096, '\0'); }, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreJournalTest, AJournalOfAnotherLibraryJsonIsSetAsideAndTold)
{
    // The journal of one library beside another library.json, as after an older version rewrote it.
    auto first = withChanges(2);
    const QByteArray lostJournal = readAll(journal());
    const AudioState other = someSounds(3);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store(QStringLiteral("other"))).absolutePath()));
    // Encoded without a generation, so this library.json names no journal and the one placed
    // beside it cannot match.
    ASSERT_TRUE(writeAll(store(QStringLiteral("other")), encodeState(other)));
    ASSERT_TRUE(writeAll(journal(QStringLiteral("other")), lostJournal));

    auto library = open(QStringLiteral("other"));
    EXPECT_EQ(library->state(), other);
    EXPECT_TRUE(library->canSave());
    ASSERT_TRUE(library->warning());
    // The 2 is the number of changes withChanges(2) put into the journal: even a journal that is
    // not applied is read far enough to be counted.
    EXPECT_TRUE(library->warning()->contains(QStringLiteral("2 项修改未载入"))) << library->warning()->toStdString();
    // The end of the name is not known beforehand, hence the pattern; exactly one match is
    // required.
    const QStringList aside = QDir(QFileInfo(store(QStringLiteral("other"))).absolutePath())
                                  .entryList({QStringLiteral("library.json.journal.unmatched-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(library->warning()->contains(aside.first()));
    EXPECT_EQ(readAll(QFileInfo(store(QStringLiteral("other"))).absolutePath() + QLatin1Char('/') + aside.first()), lostJournal);

    // The library goes on with a journal of its own.
    library->change(addingFolder(QStringLiteral("/此后")));
    library->waitForWrites();
    // Built from the other state by hand rather than taken from library->state(), so a folder
    // leaking in from the journal set aside would show up as a difference.
    AudioState expected = other;
    expected.settings.folders.append(QStringLiteral("/此后"));
    QString error;
    const std::optional<AudioState> stored = StoreJournal::readStore(store(QStringLiteral("other")), &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_EQ(*stored, expected);
}

TEST_F(StoreJournalTest, AJournalAlreadyFoldedIntoLibraryJsonIsDroppedQuietly)
{
    // A fold that ended after its library.json and before its new journal: the old journal says
    // which library.json it went into.
    const AudioState folded = someSounds(4);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store()).absolutePath()));
    ASSERT_TRUE(StateFile::write(store(), folded, QStringLiteral("new-generation")) == std::nullopt);
    QString error;
    // The header names a generation that library.json does not have, which alone would make this a
    // lost journal. The folded frame at the end names the generation library.json does have, and
    // that decides the case.
    QByteArray old = StoreJournal::frame(StoreJournal::Kind::header, "old-generation");
    StateDelta delta;
    delta.settings = folded.settings;
    old += StoreJournal::frame(StoreJournal::Kind::change, delta.encode(&error));
    old += StoreJournal::frame(StoreJournal::Kind::folded, "new-generation");
    ASSERT_TRUE(writeAll(journal(), old));

    auto library = open();
    EXPECT_EQ(library->state(), folded);
    EXPECT_FALSE(library->warning());
    EXPECT_TRUE(library->canSave());

    // Without the last frame it is a journal that was lost.
    library.reset();
    // Encoding the same frame again gives its exact length, so the cut falls between two frames
    // and leaves no damaged tail. The library was reset before this, so it cannot write over the
    // files placed here.
    ASSERT_TRUE(writeAll(journal(), old.left(old.size() - StoreJournal::frame(StoreJournal::Kind::folded, "new-generation").size())));
    library = open();
    EXPECT_EQ(library->state(), folded);
    EXPECT_TRUE(library->warning());
}

TEST_F(StoreJournalTest, AnOlderLibraryJsonAloneLoadsAndStaysAsItIsUntilAChange)
{
    const AudioState older = someSounds(5);
    const QByteArray text = encodeState(older);
    // Makes sure the sample really has the older form; with a journal key in it the rest would
    // test something else.
    ASSERT_FALSE(text.contains("\"journal\""));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store()).absolutePath()));
    ASSERT_TRUE(writeAll(store(), text));

    auto library = open();
    EXPECT_EQ(library->state(), older);
    EXPECT_FALSE(library->warning());
    EXPECT_TRUE(library->storePosition().generation.isEmpty());
    library.reset();
    // Opening and quitting with no change must not bring the file into the newer form.
    EXPECT_EQ(readAll(store()), text);
    EXPECT_FALSE(QFile::exists(journal()));

    // The first change writes it whole, naming its journal; it still reads as before.
    library = open();
    library->change(addingFolder(QStringLiteral("/首次")));
    library->waitForWrites();
    EXPECT_FALSE(StoreJournal::generationOf(store()).isEmpty());
    EXPECT_TRUE(QFile::exists(journal()));
    AudioState expected = older;
    expected.settings.folders.append(QStringLiteral("/首次"));
    const std::optional<AudioState> alone = libraryAlone(store());
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, expected);
}

TEST_F(StoreJournalTest, ReplayFromAnOffsetAppliesOnlyWhatFollowsIt)
{
    auto library = withChanges(1);
    const AudioState afterFirst = library->state();
    // The offset and the state are taken at the same moment, and replay relies on that pair: the
    // state must already hold everything before the offset.
    const qint64 offset = library->storePosition().journalBytes;
    library->change(addingFolder(QStringLiteral("/二")));
    library->change(addingFolder(QStringLiteral("/三")));
    library->waitForWrites();

    AudioState state = afterFirst;
    const StoreJournal::Replay replay = StoreJournal::replay(journal(), StoreJournal::generationOf(store()), state, offset);
    EXPECT_EQ(replay.outcome, StoreJournal::Replay::Outcome::replayed);
    EXPECT_EQ(replay.changes, 2);
    // The valid length is counted from the start of the file, not from the offset, so it can serve
    // as the next offset.
    EXPECT_EQ(replay.validLength, QFileInfo(journal()).size());
    EXPECT_EQ(state, library->state());

    // An offset past the end was taken from another journal (one folded since): nothing applies.
    AudioState untouched = afterFirst;
    // One byte past the end is the smallest offset that cannot belong to this journal.
    const StoreJournal::Replay beyond
        = StoreJournal::replay(journal(), StoreJournal::generationOf(store()), untouched, QFileInfo(journal()).size() + 1);
    EXPECT_EQ(beyond.changes, 0);
    EXPECT_FALSE(beyond.tailProblem.isEmpty());
    EXPECT_EQ(untouched, afterFirst);
}

} // namespace

namespace {

// library.json written a few bytes at a time is the text written whole, and a sink that refuses
// any part of it is told.
TEST(StreamedLibraryJson, IsTheTextWrittenWholeWhateverTheChunk)
{
    const AudioState state = someSounds(200);
    const QByteArray whole = encodeState(state, nullptr, QStringLiteral("代-1"));
    // The sizes run from a single byte to one mebibyte. The lower bound on calls takes chunks
    // under 256 as 256: for a text of 100000 bytes, 4096 asks for at least 100000 / 4096 / 2 = 12
    // calls, and a chunk of 1 for 195. A text shorter than the chunk gives a bound of 0, as one
    // call may then carry it all.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(300), qsizetype(4096), qsizetype(1) << 20}) {
        QByteArray streamed;
        int calls = 0;
        JsonWriter writer;
        writer.streamTo(
            [&](const char *data, qsizetype size) {
                streamed.append(data, size);
                ++calls;
                return true;
            },
            chunk);
        EXPECT_TRUE(encodeState(writer, state, QStringLiteral("代-1")));
        EXPECT_TRUE(writer.finishStream());
        EXPECT_EQ(streamed, whole) << chunk;
        // Never held whole: handed over in pieces of about the chunk's size.
        EXPECT_GE(calls, whole.size() / std::max<qsizetype>(chunk, 256) / 2) << chunk;
    }

    int calls = 0;
    JsonWriter refused;
    // Accepts two pieces and refuses from the third on. 200 sounds fill far more than two pieces
    // of 512 bytes, so the refusal is sure to be reached.
    refused.streamTo([&calls](const char *, qsizetype) { return ++calls < 3; }, 512);
    encodeState(refused, state, QString());
    // The refusal is read here, after encoding, so a caller that streams has to check
    // finishStream() before relying on what was written.
    EXPECT_FALSE(refused.finishStream());
}

// The piece-by-piece reader of large files reads a library.json that names its journal.
TEST(StreamedLibraryJson, NamingItsJournalItStillReadsInPieces)
{
    const AudioState state = someSounds(3000);
    const QByteArray text = encodeState(state, nullptr, StoreJournal::newGeneration());
    StatePieces::Options options;
    // Small against the text, so that sounds fall across the edges of pieces: at a hundred bytes a
    // sound, 3000 sounds make 300000 bytes, or more than 36 pieces.
    options.pieceBytes = 8192;
    const std::optional<AudioState> read = StatePieces::decode(StatePieces::Source::of(text), options);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, state);
}

} // namespace
