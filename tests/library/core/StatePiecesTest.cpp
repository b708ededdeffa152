// Reading library.json in pieces must come to exactly what decoding the whole text comes to: the
// same state for every text it accepts, and nothing (so that the whole text is decoded and names
// the fault) for every text the whole decode refuses, wherever the pieces happen to be cut.

#include "HugePageAdvice.h"
#include "JsonDecoder.h"
#include "StateCoding.h"
#include "StateDecoding.h"
#include "StatePieces.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringDecoder>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Sounds and records of every shape: tags shared and not, alternates, optional fields present
// and absent, texts holding the very characters the pieces are cut at.
AudioState library(int count)
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/音效库")};
    state.settings.watchDownloads = true;
    state.settings.revision = 4;
    ScanRule rule;
    rule.category = QStringLiteral("转场与掠过");
    rule.nameContains = QStringList{QStringLiteral("},{\"id\":")};
    state.settings.rules = {rule};
    const QStringList awkward{QStringLiteral("普通"), QStringLiteral("},{\"id\":\"x\"}"), QStringLiteral("\":{\"stamp\":"),
                              QStringLiteral("],\"records\":{"), QStringLiteral("},\"recentReports\":["),
                              QStringLiteral("back\\\\\"slash"), QString::fromUcs4(U"emoji \U0001F600"),
                              QStringLiteral("ends with },")};
    for (int i = 0; i < count; ++i) {
        const QString word = awkward.at(i % awkward.size());
        const QString path = QStringLiteral("/音效库/%1/%2 %3.wav").arg(i % 7).arg(word).arg(i);
        Sound sound{QStringLiteral("ID-%1").arg(i), word + QString::number(i), path,
                    i % 3 ? QStringLiteral("音效库") : QStringLiteral("下载"), QStringLiteral("待试听"),
                    i % 4 ? QStringList{QStringLiteral("雨")} : QStringList{word, QStringLiteral("常用")}, {}};
        if (i % 5 == 0)
            sound.alternates = {QStringLiteral("/备份/") + word};
        // Facts of every shape: none, a few, all, with texts holding the characters pieces are cut at.
        if (i % 3) {
            sound.facts.duration = i / 7.0;
            sound.facts.format = i % 2 ? QStringLiteral("WAV") : QStringLiteral("OGG");
            sound.facts.folder = QString::number(i % 7);
        }
        if (i % 3 == 2) {
            sound.facts.codec = QStringLiteral("pcm_s24le");
            sound.facts.sampleRate = 48000;
            sound.facts.channels = 2;
            sound.facts.bitDepth = 24;
            sound.facts.text = word + QStringLiteral(" 描述");
        }
        state.items.append(sound);

        ScanRecord record;
        record.stamp = FileStamp{i * 1000, 760000000.0 + i / 3.0, i % 2 ? std::optional<Date>(0.5 + i) : std::nullopt,
                                 i % 6 ? QStringList{} : QStringList{QStringLiteral("拟音")}};
        if (i % 4)
            record.digest = QString(64, QLatin1Char('a' + i % 6));
        record.revision = i % 9 ? 4 : -1;
        if (i % 11 == 0)
            record.error = word;
        if (i % 3)
            record.baseCategory = QStringLiteral("待试听");
        if (i % 2)
            record.derivedTags = QStringList{word};
        state.records.insert(path, record);
        if (i % 10 == 0)
            state.records.insert(sound.alternates.at(0), record);
    }
    ScanReport report;
    report.started = 760000000.25;
    report.trigger = QStringLiteral("手动扫描");
    report.add(QStringLiteral("/音效库/a.wav"), QStringLiteral("已收录"), awkward.at(1), false);
    state.recentReports = {report};
    return state;
}

std::optional<AudioState> inPieces(const QByteArray &text, qint64 pieceBytes, int threads = 2)
{
    return StatePieces::decode(StatePieces::Source::of(text), StatePieces::Options{pieceBytes, threads});
}

TEST(StatePiecesTest, PiecesOfAnySizeDecodeToTheWholeTextsState)
{
    const AudioState state = library(300);
    const QByteArray text = encodeState(state);
    for (const qint64 pieceBytes : {1, 97, 500, 4096, 1 << 20}) {
        for (const int threads : {1, 3}) {
            const std::optional<AudioState> read = inPieces(text, pieceBytes, threads);
            ASSERT_TRUE(read) << pieceBytes << " bytes a piece, " << threads << " threads";
            EXPECT_EQ(*read, state) << pieceBytes << " bytes a piece, " << threads << " threads";
        }
    }
}

TEST(StatePiecesTest, EmptyListsAndTheSmallestLibraryDecode)
{
    for (const AudioState &state : {AudioState{}, library(1)}) {
        const std::optional<AudioState> read = inPieces(encodeState(state), 64);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, state);
    }
    AudioState soundsOnly = library(20);
    soundsOnly.records.clear();
    EXPECT_EQ(inPieces(encodeState(soundsOnly), 64), soundsOnly);
    AudioState recordsOnly = library(20);
    recordsOnly.items.clear();
    EXPECT_EQ(inPieces(encodeState(recordsOnly), 64), recordsOnly);
}

struct Variant {
    const char *name;
    QByteArray (*edit)(QByteArray text);
    bool valid;    // the whole text decodes
    bool pieces;   // and it is read in pieces for some piece size: the layout is the one written
};

std::ostream &operator<<(std::ostream &out, const Variant &variant)
{
    return out << variant.name;
}

QByteArray replaced(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = text.indexOf(from);
    EXPECT_GE(at, 0) << from.toStdString();
    return at < 0 ? text : text.replace(at, from.size(), to);
}

QByteArray lastReplaced(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = text.lastIndexOf(from);
    EXPECT_GE(at, 0) << from.toStdString();
    return at < 0 ? text : text.replace(at, from.size(), to);
}

// Nested arrays `depth` deep.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Texts near the written layout, valid and not. Whatever the pieces make of them must agree with
// the whole text's decode; those still in the written layout must be read in pieces.
const Variant variants[] = {
    {"asWritten", [](QByteArray text) { return text; }, true, true},
    {"trailingWhiteSpace", [](QByteArray text) { return text + " \n\t\r\n"; }, true, true},
    {"trailingText", [](QByteArray text) { return text + " x"; }, false, false},
    {"trailingSecondObject", [](QByteArray text) { return text + "{}"; }, false, false},
    {"commaAfterLastSound",
     [](QByteArray text) { return replaced(text, R"(],"records":{)", R"(,],"records":{)"); }, false, false},
    {"commaAfterLastRecord",
     [](QByteArray text) { return lastReplaced(text, R"(},"recentReports":)", R"(,},"recentReports":)"); }, false, false},
    {"soundMissingItsName", [](QByteArray text) { return replaced(text, R"("name":"普通8",)", ""); }, false, false},
    {"recordSizeAsText", [](QByteArray text) { return replaced(text, R"({"size":5000,)", R"({"size":"5000",)"); }, false, false},
    {"recordKeyTwice",
     [](QByteArray text) {
         // The first record's key given to the last one: in different pieces when they are small.
         const qsizetype first = text.indexOf(R"("records":{")") + 11;
         const qsizetype firstEnd = text.indexOf(R"(":{"stamp":)", first);
         const QByteArray key = text.mid(first, firstEnd - first + 1);
         const qsizetype last = text.lastIndexOf(R"(":{"stamp":)");
         const qsizetype lastStart = text.lastIndexOf(R"(},")", last) + 2;
         return text.replace(lastStart, last + 1 - lastStart, key);
     },
     false, false},
    {"notUtf8InASound", [](QByteArray text) { return replaced(text, "普通8", "\xff\xfe"); }, false, false},
    {"controlCharacterInARecord", [](QByteArray text) { return replaced(text, "拟音", "\x01"); }, false, false},
    {"unknownKeysInSoundsAndRecords",
     [](QByteArray text) {
         text = replaced(text, R"("name":"普通8",)", R"("name":"普通8","note":{"a":[{"id":1},{"id":2}]},)");
         return replaced(text, R"("revision":4,)", R"("revision":4,"seen":{"stamp":{}},)");
     },
     true, true},
    {"unknownKeyRepeatedInASound",
     [](QByteArray text) { return replaced(text, R"("name":"普通8",)", R"("name":"普通8","x":{"k":1,"k":2},)"); },
     false, false},
    {"deepestAllowedValueInASound",
     [](QByteArray text) { return replaced(text, R"("name":"普通8",)", R"("name":"普通8","x":)" + nested(1021) + ","); },
     true, true},
    {"tooDeepValueInASound",
     [](QByteArray text) { return replaced(text, R"("name":"普通8",)", R"("name":"普通8","x":)" + nested(1022) + ","); },
     false, false},
    {"tooDeepValueInTheSettings",
     [](QByteArray text) { return replaced(text, R"("revision":4})", R"("revision":4,"x":)" + nested(1023) + "}"); },
     false, false},
    {"prettyPrinted",
     [](QByteArray text) {
         text = replaced(text, R"({"settings":)", "{\n  \"settings\" : ");
         return text.replace(R"(},{"id")", "},\n    {\"id\"");
     },
     true, false},
    {"keysInAnotherOrder",
     [](QByteArray text) {
         const qsizetype items = text.indexOf(R"(,"items":[)");
         const QByteArray settings = text.mid(1, items - 1);
         return "{" + text.mid(items + 1, text.size() - items - 2) + "," + settings + "}";
     },
     true, false},
    {"unknownTopLevelKey", [](QByteArray text) { return replaced(text, R"({"settings":)", R"({"v":2,"settings":)"); },
     true, false},
    {"reportsTwice",
     [](QByteArray text) {
         text.chop(1);
         return text + R"(,"recentReports":[]})";
     },
     false, false},
    {"reportsNotAList",
     [](QByteArray text) {
         const qsizetype at = text.lastIndexOf(R"("recentReports":)") + 16;
         return text.left(at) + "{}}";
     },
     false, false},
    {"cutShort", [](QByteArray text) { return text.left(text.size() / 2); }, false, false},
    {"cutInTheReports", [](QByteArray text) { return text.left(text.size() - 3) + "}"; }, false, false},
};

class StatePiecesVariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(StatePiecesVariantTest, AgreesWithTheWholeText)
{
    const QByteArray text = GetParam().edit(encodeState(library(120)));
    QString wholeError;
    const std::optional<AudioState> whole = decodeWholeState(text, &wholeError);
    EXPECT_EQ(bool(whole), GetParam().valid) << wholeError.toStdString();
    bool readInPieces = false;
    for (const qint64 pieceBytes : {1, 300, 2000, 1 << 20}) {
        const std::optional<AudioState> pieces = inPieces(text, pieceBytes);
        if (!pieces)
            continue;
        readInPieces = true;
        ASSERT_TRUE(whole) << pieceBytes << " bytes a piece accepted what the whole text refuses: "
                           << wholeError.toStdString();
        EXPECT_EQ(*pieces, *whole) << pieceBytes << " bytes a piece";
    }
    EXPECT_EQ(readInPieces, GetParam().pieces);
    // And decodeState, which tries the pieces first on a large text, says what the whole text says.
    QString error;
    const std::optional<AudioState> decoded = decodeState(text, &error);
    EXPECT_EQ(decoded, whole);
    EXPECT_EQ(error, wholeError);
}

INSTANTIATE_TEST_SUITE_P(Texts, StatePiecesVariantTest, ::testing::ValuesIn(variants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StatePiecesTest, ReadingAFileGoesByPiecesAndFailsAsReadingItWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("library.json"));
    // Large enough to be read in pieces.
    AudioState state = library(9000);
    QByteArray text = encodeState(state);
    while (!StatePieces::suits(text.size())) {
        state = library(int(state.items.size()) * 2);
        text = encodeState(state);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    QString error;
    int errorNumber = -1;
    EXPECT_EQ(readState(path, &error, &errorNumber), state);
    EXPECT_EQ(errorNumber, 0);

    // A fault past the first pieces: the message of the whole text.
    text.replace(text.lastIndexOf(R"({"size":)"), 8, R"({"size":null,"x":)");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    QString wholeError;
    EXPECT_FALSE(decodeWholeState(text, &wholeError));
    EXPECT_FALSE(readState(path, &error, &errorNumber));
    EXPECT_EQ(errorNumber, 0);
    EXPECT_EQ(error, wholeError);
    EXPECT_TRUE(error.contains(QStringLiteral("\"size\""))) << error.toStdString();

    // What cannot be read at all gives the system's error number, as JsonReader::readFile does.
    EXPECT_FALSE(readState(dir.filePath(QStringLiteral("none.json")), &error, &errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_FALSE(readState(dir.path(), &error, &errorNumber));
    EXPECT_EQ(errorNumber, EISDIR);
}

TEST(JsonDecoderTextTest, ConvertsValidatedUtf8ExactlyAsQtDoes)
{
    std::vector<std::string> texts{"", "a", "plain ascii text of some length", "雨声", "whoosh_城市街道_000123.wav",
                                   "\xc3\xa9t\xc3\xa9", "emoji \xf0\x9f\x98\x80 and \xf0\x9f\x8e\xb5", "\xf4\x8f\xbf\xbf",
                                   "\xef\xbb\xbf starts with a byte order mark", "\xef\xbf\xbf\xee\x80\x80",
                                   "mixed \xc2\xa9 \xe2\x82\xac \xf0\x90\x8d\x88 end"};
    // Long texts, counted sixteen bytes at a time over many blocks.
    std::string ascii;
    std::string mixed;
    for (int i = 0; i < 400; ++i) {
        ascii += "0123456789abcdef";
        mixed += i % 3 ? "雨声 whoosh " : "\xf0\x9f\x98\x80 \xc3\xa9 ";
    }
    texts.push_back(ascii);
    texts.push_back(mixed);
    texts.push_back(ascii + mixed + ascii);
    for (const std::string &text : texts) {
        const QString converted = JsonDecoder::text(text);
        // Qt's decoder, told to keep a leading byte order mark: it is a character of the text.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        EXPECT_EQ(converted, QString(utf8(QByteArrayView(text.data(), qsizetype(text.size()))))) << text;
        // Exactly as long as the text: no room reserved for three units a character.
        EXPECT_EQ(converted.capacity(), converted.size()) << text;
    }
}

TEST(JsonDecoderTextTest, ATextStartingWithAByteOrderMarkKeepsIt)
{
    // A file name may begin with U+FEFF: the path must come back as it was written.
    AudioState state = library(30);
    state.items[3].name = QChar(0xFEFF) + state.items[3].name;
    state.items[3].path = QChar(0xFEFF) + state.items[3].path;
    const QByteArray text = encodeState(state);
    EXPECT_EQ(decodeWholeState(text, nullptr), state);
    EXPECT_EQ(inPieces(text, 200), state);
}

TEST(StatePiecesTest, ASoundsPathIsItsRecordsKey)
{
    // Held once: the sound's path and alternates are the very strings that key their records.
    const AudioState state = library(50);
    const std::optional<AudioState> read = inPieces(encodeState(state), 700);
    ASSERT_TRUE(read);
    int shared = 0;
    for (const Sound &sound : read->items) {
        for (const QString &path : sound.paths()) {
            const auto record = read->records.constFind(path);
            if (record == read->records.cend())
                continue;
            EXPECT_EQ(record.key().constData(), path.constData()) << path.toStdString();
            ++shared;
        }
    }
    EXPECT_EQ(shared, 50 + 5);
    EXPECT_EQ(*read, state);
}

TEST(JsonDecoderTextTest, EqualTagListsShareOneList)
{
    AudioState state = library(40);
    const std::optional<AudioState> read = decodeWholeState(encodeState(state), nullptr);
    ASSERT_TRUE(read);
    // Sounds 1, 2 and 3 all carry {"雨"}.
    EXPECT_EQ(read->items.at(1).tags, QStringList{QStringLiteral("雨")});
    EXPECT_EQ(read->items.at(1).tags.constData(), read->items.at(2).tags.constData());
    EXPECT_EQ(read->items.at(1).tags.constData(), read->items.at(3).tags.constData());
}

TEST(StatePiecesTest, AValueSharedBetweenSoundsChangesInOneSoundOnly)
{
    // Equal texts and lists are decoded once and shared, and a path is its record's key: changing
    // one holder's copy must leave every other holder as it was.
    const AudioState state = library(60);
    std::optional<AudioState> read = inPieces(encodeState(state), 700, 1);
    ASSERT_TRUE(read);
    Sound &changed = read->items[1];
    const Sound &other = read->items[2];
    // Shared indeed, or this would prove nothing.
    ASSERT_EQ(changed.tags.constData(), other.tags.constData());
    ASSERT_EQ(changed.category.constData(), other.category.constData());
    ASSERT_EQ(changed.facts.format.constData(), read->items[5].facts.format.constData());
    ASSERT_EQ(read->records.constFind(changed.path).key().constData(), changed.path.constData());

    changed.tags[0] = QStringLiteral("风");
    changed.category[0] = u'改';
    changed.facts.format[0] = u'M';
    changed.path[1] = u'改';

    EXPECT_EQ(changed.tags, QStringList{QStringLiteral("风")});
    EXPECT_EQ(changed.category, QStringLiteral("改试听"));
    for (qsizetype i = 0; i < read->items.size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(read->items.at(i), state.items.at(i)) << i;
        }
    }
    EXPECT_EQ(read->records, state.records);
}

// A text that takes an unusual way through the decoder: empty, escaped, beyond the BMP, long.
struct UnusualText {
    const char *name;
    QString text;
};

std::ostream &operator<<(std::ostream &out, const UnusualText &value)
{
    return out << value.name;
}

const UnusualText unusualTexts[] = {
    {"Empty", QString()},
    {"Escapes", QStringLiteral("\"\\/\b\f\n\r\t end")},
    {"ControlCharacters", QString::fromUtf16(u"a\u0001b\u001fc\u007f")},
    {"Nul", QString::fromUtf16(u"before\u0000after", 12)},
    {"Supplementary", QString::fromUcs4(U"\U0001D11E 雨 \U0001F600\U0010FFFF")},
    {"ByteOrderMarkAndSeparators", QString::fromUtf16(u"\uFEFF\u2028\u2029\uFFFF")},
    {"Long", QString(5000, QChar(0x96E8)) + QStringLiteral("end")},
    {"CutCharacters", QStringLiteral("},{\"id\":\":{\"stamp\":],\"records\":{")},
};

class UnusualTextTest : public ::testing::TestWithParam<UnusualText> {};

TEST_P(UnusualTextTest, DecodesAsWrittenInEveryField)
{
    // The text in every field of some sounds and records, several times over so that the shared
    // texts and lists meet it again, and beside lists that differ from it only by an empty text.
    const QString text = GetParam().text;
    AudioState state = library(120);
    for (qsizetype i = 0; i < state.items.size(); i += 7) {
        Sound &sound = state.items[i];
        const QString path = sound.path;
        ScanRecord record = state.records.take(path);
        sound.id = text;
        sound.name = text;
        sound.source = text;
        sound.category = text;
        sound.tags = i % 2 ? QStringList{text} : QStringList{text, QString()};
        sound.alternates = {text + QStringLiteral("/备份")};
        sound.facts.format = text;
        sound.facts.codec = text;
        sound.facts.folder = text;
        sound.facts.text = text;
        sound.path = QStringLiteral("/音效库/%1/").arg(i) + text;
        record.digest = text;
        record.error = text;
        record.baseCategory = text;
        record.derivedTags = i % 3 ? QStringList{text} : QStringList{QString(), text};
        record.stamp.tags = {text};
        state.records.insert(sound.path, record);
    }
    state.recentReports.first().trigger = text;
    const QByteArray json = encodeState(state);
    EXPECT_EQ(decodeWholeState(json, nullptr), state);
    for (const int threads : {1, 2})
        EXPECT_EQ(inPieces(json, 900, threads), state) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(Table, UnusualTextTest, ::testing::ValuesIn(unusualTexts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StatePiecesTest, TheSoundsListIsReservedFromTheFirstPieceInAdvisedMemory)
{
    // Enough sounds for their list to take more than 8 MB, the least that is advised.
    const AudioState state = library(32000);
    const std::optional<AudioState> read = inPieces(encodeState(state), 256 << 10);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, state);
    // Reserved once, as the first piece foretold, not grown by doubling.
    EXPECT_LE(read->items.capacity(), read->items.size() * 11 / 10);
    if (HugePageAdvice::supported()) {
        EXPECT_TRUE(HugePageAdvice::advised(read->items.constData() + read->items.size() / 2));
    }

    // A first piece that foretells too few (its sounds are long, the rest short): the list grows.
    AudioState uneven = library(3000);
    for (qsizetype i = 0; i < 40; ++i)
        uneven.items[i].facts.text = QString(3000, QLatin1Char('x'));
    const std::optional<AudioState> grown = inPieces(encodeState(uneven), 64 << 10);
    ASSERT_TRUE(grown);
    EXPECT_EQ(*grown, uneven);
}

} // namespace
