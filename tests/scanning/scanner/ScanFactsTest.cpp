// The facts a pass keeps of each sound: learnt when the file is opened anyway (new or changed
// files), the folder also for unchanged files without opening them, the primary file's for a
// sound with copies.

#include "ScanFixture.h"

namespace {

// Builds the bytes by shifting, so the order is little-endian on every host, as RIFF chunk sizes
// need. For 73 the result is 49 00 00 00 in hex.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// An 8 kHz mono 16-bit WAV of 800 frames with a title tag and an iXML description.
QByteArray describedWav(int seed)
{
    const QByteArray xml = "<BWFXML><USER><DESCRIPTION>Rain on tin roof</DESCRIPTION></USER></BWFXML>";
    // The size field counts the XML alone, without the pad byte that may follow it.
    QByteArray chunks = WavWriter::infoChunk({{"INAM", "Tin Roof"}}) + "iXML" + le32(quint32(xml.size())) + xml;
    // RIFF chunks start at even offsets. This XML is 73 bytes long, so one zero byte is added;
    // without it a chunk after this one would be read one byte off.
    if (xml.size() % 2)
        chunks += '\0';
    // The seed shifts the sample ramp, so different small seeds give different audio of equal
    // length, while the same seed gives identical bytes. Values stay between 0 and 0.2475, clear
    // of clipping.
    return WavWriter::bytes({8000, 1, WavWriter::Encoding::Int16}, 800,
                            [seed](int, qint64 frame) { return float((frame * 7 + seed) % 100) / 400.0f; }, chunks);
}

// The facts expected for any file from describedWav, whatever its seed: 800 frames at 8000 Hz last
// 0.1 s, and the text is the title followed by the iXML description. Only the folder depends on
// where the file lies.
SoundFacts describedFacts(const QString &folder)
{
    SoundFacts facts;
    facts.duration = 0.1;
    facts.format = QStringLiteral("WAV");
    facts.codec = QStringLiteral("pcm_s16le");
    facts.sampleRate = 8000;
    facts.channels = 1;
    facts.bitDepth = 16;
    facts.folder = folder;
    facts.text = QStringLiteral("Tin Roof Rain on tin roof");
    return facts;
}

// The state as a library written before facts were kept would hold it.
void forgetFacts(AudioState &state)
{
    for (Sound &sound : state.items)
        sound.facts = {};
}

class ScanFacts : public ScanFixture {
protected:
    // Like the fixture's pass, but with a chosen thread count and without carrying future
    // sightings over. The output replaces the items and records in the state, so soundAt and the
    // next pass see it.
    ScanOutput passWith(int workers, QStringList folders = {})
    {
        if (folders.isEmpty())
            folders = {dir.path()};
        AudioScanner scanner(ScanRequest{folders, QStringLiteral("手动扫描"), false}, state, categories, downloads);
        scanner.setWorkers(workers);
        ScanOutput output = scanner.run({});
        state.items = output.items;
        state.records = output.records;
        return output;
    }
};

TEST_F(ScanFacts, ANewFileIsDescribedWhetherReadAheadOrNot)
{
    ASSERT_TRUE(testwav::writeBytes(path("sets/rain/roof.wav"), describedWav(1)));
    ASSERT_TRUE(testwav::writeBytes(path("top.wav"), describedWav(2)));
    for (const int workers : {1, 2}) {
        // Without a fresh state the two-worker round would find both files unchanged and would not
        // have to read them.
        state = AudioState{};
        passWith(workers);
        ASSERT_TRUE(soundAt(path("sets/rain/roof.wav")));
        EXPECT_EQ(soundAt(path("sets/rain/roof.wav"))->facts, describedFacts("sets/rain")) << workers << " workers";
        EXPECT_EQ(soundAt(path("top.wav"))->facts, describedFacts("")) << workers << " workers";
    }
}

TEST_F(ScanFacts, AnUnchangedFileKeepsItsFacts)
{
    ASSERT_TRUE(testwav::writeBytes(path("sets/roof.wav"), describedWav(1)));
    const ScanOutput first = pass();
    const ScanOutput second = pass();
    EXPECT_EQ(second.report.unchanged, 1);
    // Compares whole sounds, so the id and the facts must both survive the second pass.
    EXPECT_EQ(second.items, first.items);
}

TEST_F(ScanFacts, AnUnchangedFileOfAnOlderLibraryGetsItsFolderWithoutBeingOpened)
{
    ASSERT_TRUE(testwav::writeBytes(path("sets/rain/roof.wav"), describedWav(1)));
    pass();
    // Only the facts go; the records stay, so the file still counts as unchanged in the next pass.
    forgetFacts(state);
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.unchanged, 1);
    EXPECT_TRUE(output.report.details.isEmpty());
    SoundFacts folderOnly;
    folderOnly.folder = QStringLiteral("sets/rain");
    // Duration, format and text must still be at their defaults: had the file been opened, they
    // would be filled in.
    EXPECT_EQ(output.items.at(0).facts, folderOnly);
}

TEST_F(ScanFacts, AFileOpenedAgainIsDescribedWithoutAReportLine)
{
    ASSERT_TRUE(testwav::writeBytes(path("sets/roof.wav"), describedWav(1)));
    pass();
    forgetFacts(state);
    setRules({});  // a new rule revision: every file is classified again
    const ScanOutput output = pass();
    // Being opened again is not an update: the classification comes out the same, so the file
    // counts as unchanged.
    EXPECT_EQ(output.report.unchanged, 1);
    EXPECT_EQ(output.report.updated, 0);
    EXPECT_TRUE(output.report.details.isEmpty());
    EXPECT_EQ(output.items.at(0).facts, describedFacts("sets"));
}

TEST_F(ScanFacts, FoldersAreRelativeToTheFolderThatGaveTheSource)
{
    ASSERT_TRUE(testwav::writeBytes(path("lib/a/deep/x.wav"), describedWav(1)));
    ASSERT_TRUE(testwav::writeBytes(path("lib/y.wav"), describedWav(2)));
    ASSERT_TRUE(testwav::writeBytes(path("other/z.wav"), describedWav(3)));
    // The first requested folder that reaches a file names it, with or without a trailing slash.
    passWith(2, {path("lib/a") + QLatin1Char('/'), path("lib"), dir.path()});
    // All three requested folders reach this file. The first, lib/a, decides, so the folder is
    // "deep" and not "a/deep" or "lib/a/deep".
    EXPECT_EQ(soundAt(path("lib/a/deep/x.wav"))->facts.folder, QStringLiteral("deep"));
    EXPECT_EQ(soundAt(path("lib/a/deep/x.wav"))->source, QStringLiteral("a"));
    // Not under lib/a, so lib names it; a file directly in the requested folder has an empty
    // folder.
    EXPECT_EQ(soundAt(path("lib/y.wav"))->facts.folder, QString());
    EXPECT_EQ(soundAt(path("other/z.wav"))->facts.folder, QStringLiteral("other"));
}

TEST_F(ScanFacts, ASoundWithCopiesHasItsPrimaryFilesFacts)
{
    ASSERT_TRUE(testwav::writeBytes(path("a/x.wav"), describedWav(1)));
    ASSERT_TRUE(testwav::writeBytes(path("b/copy.wav"), describedWav(1)));
    const ScanOutput first = pass();
    // Equal bytes make one sound with two paths, and the folder expected below is that of a/x.wav,
    // its primary path.
    ASSERT_EQ(first.items.size(), 1);
    EXPECT_EQ(first.items.at(0).facts, describedFacts("a"));

    // The primary file is edited away: the copy becomes the primary path, and the folder follows it.
    ASSERT_TRUE(testwav::writeBytes(path("a/x.wav"), describedWav(5)));
    // The new content is exactly as long as the old, so the size cannot reveal the edit.
    ASSERT_TRUE(testwav::makeOld(path("a/x.wav"), 30));
    pass();
    ASSERT_EQ(state.items.size(), 2);
    // soundAt also finds a sound by its alternates, so this checks that the copy really is the
    // primary path now.
    EXPECT_EQ(soundAt(path("b/copy.wav"))->path, path("b/copy.wav"));
    EXPECT_EQ(soundAt(path("b/copy.wav"))->facts.folder, QStringLiteral("b"));
    EXPECT_EQ(soundAt(path("a/x.wav"))->facts, describedFacts("a"));
}

TEST_F(ScanFacts, EqualTextsShareOneString)
{
    ASSERT_TRUE(testwav::writeBytes(path("set/a.wav"), describedWav(1)));
    ASSERT_TRUE(testwav::writeBytes(path("set/b.wav"), describedWav(2)));
    pass();
    // Both pointers lead into the state's items and hold only until the next pass replaces them.
    const Sound *a = soundAt(path("set/a.wav"));
    const Sound *b = soundAt(path("set/b.wav"));
    ASSERT_TRUE(a && b);
    // Compares the addresses of the character buffers, not the text: two equal strings stored
    // separately would fail here.
    EXPECT_EQ(a->facts.format.constData(), b->facts.format.constData());
    EXPECT_EQ(a->facts.codec.constData(), b->facts.codec.constData());
    EXPECT_EQ(a->facts.folder->constData(), b->facts.folder->constData());
}

} // namespace
