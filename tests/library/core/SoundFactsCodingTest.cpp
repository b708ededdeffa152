// A sound's facts in library.json: optional keys of each item, written only when known, read back
// bit for bit; a library written before they were kept loads unchanged and is written unchanged.

#include "JsonReader.h"
#include "StateCoding.h"
#include "StateDecoding.h"
#include "StatePieces.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Leaves the facts out of the braces, so they are all unknown.
Sound plainSound()
{
    return Sound{QStringLiteral("ID-1"), QStringLiteral("bell.oga"), QStringLiteral("/音效/bell.oga"),
                 QStringLiteral("音效"), QStringLiteral("提示与数字"), {}, {}};
}

// Picks values that are hard to carry through text: 1/3 has no exact binary or short decimal form,
// the folder has a slash, and the text has quotes and Chinese characters.
SoundFacts allFacts()
{
    SoundFacts facts;
    facts.duration = 1.0 / 3.0;
    facts.format = QStringLiteral("WAV");
    facts.codec = QStringLiteral("pcm_s24le");
    facts.sampleRate = 96000;
    facts.channels = 2;
    facts.bitDepth = 24;
    facts.folder = QStringLiteral("freedesktop/stereo");
    facts.text = QStringLiteral("Creaking hull \"slow\" 木头");
    return facts;
}

AudioState withSounds(const QList<Sound> &sounds)
{
    AudioState state;
    state.items = sounds;
    return state;
}

// Cuts from the items key up to and including its closing bracket, which is why 1 is added: with
// begin 10 and end 50 it takes 41 bytes. It relies on records following items directly.
QByteArray itemsOf(const QByteArray &json)
{
    const qsizetype begin = json.indexOf("\"items\":[");
    const qsizetype end = json.indexOf("],\"records\"");
    return json.mid(begin, end - begin + 1);
}

TEST(SoundFactsCoding, KnownFactsAreWrittenAndReadBackExactly)
{
    Sound sound = plainSound();
    sound.facts = allFacts();
    // The second sound has no facts, so items with and without the optional keys stand side by
    // side in one text.
    const AudioState state = withSounds({sound, plainSound()});
    const QByteArray json = encodeState(state);
    // Facts follow alternates in a fixed order. Slashes and quotes are escaped, Chinese stays as
    // it is, and the duration carries enough digits to read back as the same double.
    EXPECT_TRUE(json.contains(R"("alternates":[],"duration":0.3333333333333333,"format":"WAV","codec":"pcm_s24le",)"
                              R"("sampleRate":96000,"channels":2,"bitDepth":24,"folder":"freedesktop\/stereo",)"
                              R"("text":"Creaking hull \"slow\" 木头"})"))
        << json.toStdString();
    QString error;
    const std::optional<AudioState> read = decodeState(json, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, state);
    // StatePieces is a second way to decode the same bytes and must arrive at the same state as
    // decodeState.
    const std::optional<AudioState> pieces = StatePieces::decode(StatePieces::Source::of(json), {64, 2});
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, state);
}

TEST(SoundFactsCoding, UnknownFactsLeaveNoKey)
{
    Sound sound = plainSound();
    sound.facts.duration = 0.0;        // known, and zero
    // Assigning an empty string makes the folder known, so it is written as "folder":"", while a
    // fact left unset gets no key.
    sound.facts.folder = QString();    // at the top of its scan folder
    sound.facts.channels = 1;
    const QByteArray json = encodeState(withSounds({sound, plainSound()}));
    EXPECT_EQ(itemsOf(json),
              R"("items":[{"id":"ID-1","name":"bell.oga","path":"\/音效\/bell.oga","source":"音效","category":"提示与数字",)"
              R"("tags":[],"alternates":[],"duration":0,"channels":1,"folder":""},)"
              R"({"id":"ID-1","name":"bell.oga","path":"\/音效\/bell.oga","source":"音效","category":"提示与数字",)"
              R"("tags":[],"alternates":[]}])");
    const std::optional<AudioState> read = decodeState(json, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items.at(0).facts, sound.facts);
    EXPECT_EQ(read->items.at(1).facts, SoundFacts{});
}

TEST(SoundFactsCoding, ALibraryWrittenBeforeFactsLoadsAndSavesUnchanged)
{
    // The two literals are joined by the compiler, so the macro has to expand to a string literal.
    const QString fixture = QStringLiteral(QUORL_SOURCE_DIR "/tests/fixtures/library-before-facts.json");
    QFile file(fixture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    QString error;
    int errorNumber = 0;
    const std::optional<AudioState> state = readState(fixture, &error, &errorNumber);
    ASSERT_TRUE(state) << error.toStdString();
    ASSERT_EQ(state->items.size(), 2);
    for (const Sound &sound : state->items)
        EXPECT_EQ(sound.facts, SoundFacts{}) << sound.name.toStdString();
    EXPECT_EQ(state->items.at(1).alternates.size(), 1);
    // Compares byte for byte: reformatting the fixture, or changing the key order or escaping in
    // encodeState, fails here.
    EXPECT_EQ(encodeState(*state), before);
    const std::optional<AudioState> pieces = StatePieces::decode(StatePieces::Source::of(before), {64, 2});
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, *state);
}

// The label is the test's name and, for a refused text, also the expected key: the part before the
// first underscore must appear in the error, so sampleRate_fraction looks for sampleRate. The
// expected facts matter only when the text loads.
struct FactCase {
    const char *label;
    const char *facts;     // the keys after "alternates":[]
    bool loads;
    SoundFacts expected{};
};

class SoundFactsValues : public ::testing::TestWithParam<FactCase> {};

TEST_P(SoundFactsValues, AreReadOrRefusedNamingTheKey)
{
    const FactCase &c = GetParam();
    // The facts are spliced in right after alternates, so a case's text must bring its own leading
    // comma.
    const QByteArray json = R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},"items":[)"
                            R"({"id":"1","name":"n","path":"\/p.wav","source":"s","category":"c","tags":[],"alternates":[])"
                            + QByteArray(c.facts) + R"(}],"records":{},"recentReports":[]})";
    QString error;
    const std::optional<AudioState> read = decodeState(json, &error);
    ASSERT_EQ(bool(read), c.loads) << error.toStdString();
    if (read)
        EXPECT_EQ(read->items.at(0).facts, c.expected);
    else
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.label).section(QLatin1Char('_'), 0, 0))) << error.toStdString();
}

// Null reads as unknown, not as zero or an empty text.
SoundFacts nullsRead()
{
    return SoundFacts{};
}

// The matching text gives the keys in another order than the writer does and has 44100.0, which is
// a whole number and reads as 44100.
SoundFacts someRead()
{
    SoundFacts facts;
    facts.duration = 2.5;
    facts.sampleRate = 44100;
    facts.folder = QStringLiteral("雨/屋檐");
    return facts;
}

// One bad fact refuses the whole library instead of being dropped. Numbers must fit their fact:
// 44100.5 is no whole rate, and 4294967296 is 2 to the power of 32, one more than 32 bits can
// hold. A key given twice is refused even though each value alone would do.
INSTANTIATE_TEST_SUITE_P(
    Values, SoundFactsValues,
    ::testing::Values(
        FactCase{"nulls", R"(,"duration":null,"format":null,"codec":null,"sampleRate":null,"channels":null,)"
                          R"("bitDepth":null,"folder":null,"text":null)",
                 true, nullsRead()},
        FactCase{"some", R"(,"folder":"雨\/屋檐","sampleRate":44100.0,"duration":2.5)", true, someRead()},
        FactCase{"duration_negative", R"(,"duration":-1)", false},
        FactCase{"duration_text", R"(,"duration":"1.5")", false},
        FactCase{"sampleRate_fraction", R"(,"sampleRate":44100.5)", false},
        FactCase{"channels_negative", R"(,"channels":-2)", false},
        FactCase{"bitDepth_huge", R"(,"bitDepth":4294967296)", false},
        FactCase{"folder_number", R"(,"folder":3)", false},
        FactCase{"format_list", R"(,"format":["WAV"])", false},
        FactCase{"text_twice", R"(,"text":"a","text":"b")", false}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
