// The facts one preview open gives of a file: its format, coding and length, and the descriptive
// text of its tags and of a WAV's iXML chunk, which is read without trusting the sizes it states.

#include "AudioEncoder.h"
#include "AudioFacts.h"
#include "AudioMetadata.h"
#include "IxmlText.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Even frames are -0.1 and odd ones 0.1 in any channel; the tests that use it check text, rate and
// length, not sample values.
float quiet(int, qint64 frame)
{
    return frame % 2 ? 0.1f : -0.1f;
}

// RIFF sizes are little-endian, so the lowest byte goes first whatever the host's byte order:
// 0x7ffffff0 becomes f0 ff ff 7f.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// An "iXML" chunk holding `body`, stating `stated` bytes (the body's size unless given), padded
// to an even length as RIFF wants.
QByteArray ixmlChunk(const QByteArray &body, qint64 stated = -1)
{
    // A negative `stated` means the true size. The pad byte is never counted in it: a body of 5
    // bytes states 5 and takes up 6.
    QByteArray chunk = "iXML" + le32(quint32(stated < 0 ? body.size() : stated)) + body;
    if (body.size() % 2)
        chunk += '\0';
    return chunk;
}

// Holds wanted and unwanted fields side by side: IXML_VERSION and PROJECT must not show up in the
// text, while the NOTE directly under the root and the four fields inside USER must. The Chinese
// keyword makes the byte count differ from the character count.
const QByteArray userFields = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
                              "<PROJECT>Ship</PROJECT><NOTE>take one</NOTE><USER><DESCRIPTION>Creaking hull, "
                              "slow</DESCRIPTION><KEYWORDS>wood; ship; 木头</KEYWORDS><CATEGORY>FOLEY</CATEGORY>"
                              "<NOTE>close mic</NOTE></USER></BWFXML>";

struct FormatCase {
    const char *label;
    const char *file;
    const char *muxer;
    const char *encoder;
    int rate;
    int channels;
    const char *format;
    const char *codec;
    // 0 for float PCM and for the lossy codecs, which have no integer depth to report.
    int bitDepth;
};

class AudioFactsFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFactsFormats, NameTheContainerCodingAndLength)
{
    const FormatCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file);
    AudioEncoder::Spec spec;
    spec.muxer = c.muxer;
    spec.encoder = c.encoder;
    spec.rate = c.rate;
    spec.channels = c.channels;
    spec.frames = c.rate;  // one second
    ASSERT_EQ(AudioEncoder::write(path, spec), QString());
    const std::optional<AudioFacts> facts = previewFacts(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, QString::fromLatin1(c.format));
    EXPECT_EQ(facts->codec, QString::fromLatin1(c.codec));
    EXPECT_EQ(facts->sampleRate, c.rate);
    EXPECT_EQ(facts->channels, c.channels);
    EXPECT_EQ(facts->bitDepth, c.bitDepth);
    // Lossy lengths are the container's estimate: close, not exact.
    EXPECT_NEAR(facts->seconds, 1.0, 0.1);
}

// The codec column names the stream's coding, not the encoder that made it: libvorbis gives
// "vorbis" and libmp3lame gives "mp3". The format column likewise differs from the muxer's name,
// with "ipod" expected as "M4A".
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioFactsFormats,
    ::testing::Values(FormatCase{"wav16", "a.wav", "wav", "pcm_s16le", 44100, 2, "WAV", "pcm_s16le", 16},
                      FormatCase{"wav24", "b.wav", "wav", "pcm_s24le", 48000, 1, "WAV", "pcm_s24le", 24},
                      FormatCase{"wavFloat", "c.wav", "wav", "pcm_f32le", 48000, 1, "WAV", "pcm_f32le", 0},
                      FormatCase{"aiff", "d.aiff", "aiff", "pcm_s16be", 44100, 1, "AIFF", "pcm_s16be", 16},
                      FormatCase{"flac", "e.flac", "flac", "flac", 44100, 2, "FLAC", "flac", 16},
                      FormatCase{"oga", "f.oga", "ogg", "libvorbis", 44100, 2, "OGG", "vorbis", 0},
                      FormatCase{"mp3", "g.mp3", "mp3", "libmp3lame", 44100, 1, "MP3", "mp3", 0},
                      FormatCase{"m4a", "h.m4a", "ipod", "aac", 44100, 2, "M4A", "aac", 0}),
    [](const auto &info) { return std::string(info.param.label); });

class AudioFactsTest : public ::testing::Test {
protected:
    // Writes 800 frames at 8000 Hz, which is 0.1 s. `before` is handed to floatWav, whereas
    // `after` is simply appended to the finished bytes, so no size that floatWav writes can count
    // it. The check is an EXPECT because GoogleTest's ASSERT macros need a function that returns
    // void.
    QString wav(const char *name, const QByteArray &before, const QByteArray &after = {})
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(8000, 1, 800, quiet, before) + after));
        return path;
    }

    // GoogleTest builds a new fixture for each test, so files of one test never meet those of
    // another, and the directory goes away with the fixture.
    QTemporaryDir dir;
};

TEST_F(AudioFactsTest, UnplayableFilesGiveNoFacts)
{
    // The name ends in .wav but the bytes are no audio, so the extension alone must not be enough
    // to produce facts.
    const QString garbage = dir.filePath("garbage.wav");
    ASSERT_TRUE(WavWriter::writeBytes(garbage, QByteArray(4000, 'x')));
    EXPECT_FALSE(previewFacts(garbage));
    EXPECT_FALSE(previewFacts(dir.filePath("missing.wav")));
}

TEST_F(AudioFactsTest, TagsAreTheMetadataText)
{
    const QString path = wav("tagged.wav", WavWriter::infoChunk({{"INAM", "Door Slam"}, {"ICMT", "hard"}}));
    const std::optional<AudioFacts> facts = previewFacts(path);
    ASSERT_TRUE(facts);
    // Compared with metadata() as well as with the literal text, so the preview and the separate
    // metadata reader cannot drift apart unnoticed.
    EXPECT_EQ(facts->tags, metadata(path));
    EXPECT_EQ(facts->tags, QStringLiteral("Door Slam hard"));
    EXPECT_EQ(facts->ixml, QString());
    EXPECT_DOUBLE_EQ(facts->seconds, 0.1);
}

TEST_F(AudioFactsTest, IxmlUserFieldsAreReadBeforeOrAfterTheSound)
{
    // Fields come in document order, joined by single spaces. The same text is expected for both
    // chunk positions.
    const QString expected = QStringLiteral("take one Creaking hull, slow wood; ship; 木头 FOLEY close mic");
    const std::optional<AudioFacts> before = previewFacts(wav("before.wav", ixmlChunk(userFields)));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->ixml, expected);
    // FFmpeg does not read the chunk itself, so the XML does not reach the tags' text.
    EXPECT_FALSE(before->tags.contains(QStringLiteral("BWFXML"))) << before->tags.toStdString();
    // Recorders often write the chunk after the sound data; an odd-sized one is padded.
    const QByteArray odd = userFields + " ";
    // Guards the fixture itself: if userFields ever got an odd length, the added space would make
    // it even and the padding would go untested.
    ASSERT_EQ(odd.size() % 2, 1);
    const std::optional<AudioFacts> after = previewFacts(wav("after.wav", {}, ixmlChunk(odd)));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->ixml, expected);
}

TEST_F(AudioFactsTest, IxmlSizesBeyondTheFileAreNotBelieved)
{
    // The chunk claims far more than the file holds: what is there is read, and the file plays.
    const std::optional<AudioFacts> facts = previewFacts(wav("cut.wav", {}, ixmlChunk(userFields, 0x7ffffff0)));
    // The stated size is just under 2 GiB while the file holds a few kilobytes. The facts must
    // still exist, with the whole XML read and the sample rate unharmed.
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->ixml, QStringLiteral("take one Creaking hull, slow wood; ship; 木头 FOLEY close mic"));
    EXPECT_EQ(facts->sampleRate, 8000);
}

TEST_F(AudioFactsTest, TextKeepsRoomForTheIxmlFields)
{
    AudioFacts facts;
    // 5000 characters are more than the limit on their own, so the tags have to give way. "
    // Creaking hull" takes 14 characters with its space, which leaves 4082 of the 4096 for the
    // tags.
    facts.tags = QString(5000, QLatin1Char('t'));
    facts.ixml = QStringLiteral("Creaking hull");
    const QString text = factsText(facts, 4096);
    EXPECT_EQ(text.size(), 4096);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" Creaking hull")));
    facts.tags = QStringLiteral("Door");
    EXPECT_EQ(factsText(facts, 4096), QStringLiteral("Door Creaking hull"));
    // With one part empty there must be no separator left over, and with both empty the text is
    // empty too.
    facts.ixml.clear();
    EXPECT_EQ(factsText(facts, 4096), QStringLiteral("Door"));
    EXPECT_EQ(factsText(AudioFacts{}, 4096), QString());
}

struct IxmlCase {
    const char *label;
    QByteArray xml;
    // Counted in UTF-16 units as QString counts them, not in bytes or visible characters.
    qsizetype limit;
    QString expected;
};

class IxmlTextCases : public ::testing::TestWithParam<IxmlCase> {};

// What counts is the field's parent as well as its name: a NOTE inside SPEED gives nothing, though
// one directly under the root or in USER does. A USER child that contains further elements is
// skipped without losing the fields after it.
TEST_P(IxmlTextCases, ReadsTheUserFields)
{
    const IxmlCase &c = GetParam();
    EXPECT_EQ(ixmlText(c.xml, c.limit), c.expected);
}

// The emoji lies outside the basic plane and takes two UTF-16 units, so the note is 4 units long.
// A limit of 3 falls between the two halves, and the expected result drops the character whole and
// keeps "ab".
const QByteArray surrogateField = QString::fromUcs4(U"<BWFXML><USER><NOTE>ab\U0001F600</NOTE></USER></BWFXML>").toUtf8();

// In entityExpansionBounded each entity repeats the one before it eight times: 16, 128, 1024, then
// 8192 characters for d. Nine of those would make 73728, so the description must yield nothing,
// not even a piece, while the note before it stays. In cutAtTheLimit the first note alone fills
// the 4 units, so neither a separator nor "ghi" follows. The literal in invalidUtf8Replaced is
// split after \xff because a hex escape would otherwise swallow the "b".
INSTANTIATE_TEST_SUITE_P(
    Documents, IxmlTextCases,
    ::testing::Values(
        IxmlCase{"userFields", userFields, 4096,
                 QStringLiteral("take one Creaking hull, slow wood; ship; 木头 FOLEY close mic")},
        IxmlCase{"paddedWithNuls", QByteArray("<BWFXML><USER><KEYWORDS>rain</KEYWORDS></USER></BWFXML>") + QByteArray(300, '\0'),
                 4096, QStringLiteral("rain")},
        IxmlCase{"otherFieldsIgnored", "<BWFXML><PROJECT>p</PROJECT><TRACK_LIST><TRACK><NAME>mic</NAME></TRACK>"
                                       "</TRACK_LIST><SPEED><NOTE>speed note</NOTE></SPEED></BWFXML>",
                 4096, QString()},
        IxmlCase{"latin1DeclarationReadAsUtf8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><BWFXML><USER>"
                                               "<DESCRIPTION>雨 café</DESCRIPTION></USER></BWFXML>",
                 4096, QStringLiteral("雨 café")},
        IxmlCase{"invalidUtf8Replaced", "<BWFXML><USER><NOTE>a\xff" "b</NOTE></USER></BWFXML>", 4096,
                 QStringLiteral("a\uFFFDb")},
        IxmlCase{"brokenTailKeepsWhatCameBefore", "<BWFXML><USER><NOTE>kept</NOTE><DESCRIPTION>lost", 4096,
                 QStringLiteral("kept")},
        IxmlCase{"nestedFieldGivesNothing", "<BWFXML><USER><LIST><ITEM>x</ITEM></LIST><NOTE>y</NOTE></USER></BWFXML>",
                 4096, QStringLiteral("y")},
        IxmlCase{"entityExpansionBounded",
                 "<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                 "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                 "<BWFXML><USER><NOTE>safe</NOTE><DESCRIPTION>&d;&d;&d;&d;&d;&d;&d;&d;&d;</DESCRIPTION></USER></BWFXML>",
                 4096, QStringLiteral("safe")},
        IxmlCase{"cutAtTheLimit", "<BWFXML><USER><NOTE>abcdef</NOTE><NOTE>ghi</NOTE></USER></BWFXML>", 4,
                 QStringLiteral("abcd")},
        IxmlCase{"neverHalfASurrogatePair", surrogateField, 3, QStringLiteral("ab")},
        IxmlCase{"empty", QByteArray(), 4096, QString()},
        IxmlCase{"notXml", QByteArray("\x01\x02garbage"), 4096, QString()}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
