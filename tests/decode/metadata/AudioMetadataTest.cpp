/*
 * Checks the text that metadata() returns for an audio file: tag values joined by single spaces,
 * with container items ahead of stream items. Each test makes its own file in a temporary
 * directory, either a WAV with hand-built chunks or a file encoded through AudioEncoder, and reads
 * it back by path. Files that hold no readable audio must give an empty string, not an error.
 */
#include "AudioMetadata.h"
#include "AudioEncoder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Swings between -0.1 on even frames and 0.1 on odd ones, the same for every channel.
float quiet(int, qint64 frame)
{
    return frame % 2 ? 0.1f : -0.1f;
}

class AudioMetadataTest : public ::testing::Test {
protected:
    QString wavWithInfo(const char *name, const AudioEncoder::Tags &items)
    {
        // With no items the WAV gets no info chunk at all, not an empty one. A failed write is
        // recorded with EXPECT because ASSERT can't be used in a function that returns a value.
        const QString path = dir.filePath(name);
        const QByteArray chunks = items.isEmpty() ? QByteArray() : WavWriter::infoChunk(items);
        EXPECT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(8000, 1, 800, quiet, chunks)));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(AudioMetadataTest, NoTagsGiveEmptyText)
{
    EXPECT_EQ(metadata(wavWithInfo("plain.wav", {})), QString());
}

TEST_F(AudioMetadataTest, ValuesKeepTheirOrderAndCase)
{
    const QString path = wavWithInfo("tagged.wav", {{"IXA1", "Forest Rain"}, {"IXA2", "Field RECORDING"}, {"IXA3", "take 3"}});
    EXPECT_EQ(metadata(path), QStringLiteral("Forest Rain Field RECORDING take 3"));
}

TEST_F(AudioMetadataTest, EmptyValueStillCountsAsAPiece)
{
    const QString path = wavWithInfo("gap.wav", {{"IXA1", "door"}, {"IXA2", ""}, {"IXA3", "slam"}});
    // Two spaces, because the empty middle value still gets a separator on both sides.
    EXPECT_EQ(metadata(path), QStringLiteral("door  slam"));
}

TEST_F(AudioMetadataTest, OnlyTheFirstEightyItemsAreRead)
{
    AudioEncoder::Tags items;
    // Padding to three digits gives the four-character names I000 to I084, five more items than
    // are read.
    for (int i = 0; i < 85; ++i)
        items << qMakePair(QStringLiteral("I%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1(),
                           QStringLiteral("word%1").arg(i).toLatin1());
    const QString text = metadata(wavWithInfo("many.wav", items));
    // split() keeps empty parts, so a stray separator would also break the count of 80.
    const QStringList words = text.split(' ');
    ASSERT_EQ(words.size(), 80);
    EXPECT_EQ(words.first(), "word0");
    EXPECT_EQ(words.last(), "word79");
    EXPECT_FALSE(text.contains("word80"));
    EXPECT_FALSE(text.contains("word84"));
}

TEST_F(AudioMetadataTest, ContainerItemsComeBeforeStreamItems)
{
    const QString path = dir.filePath("tagged.m4a");
    AudioEncoder::Spec spec;
    spec.muxer = "ipod";
    spec.encoder = "aac";
    spec.containerTags = {{"title", "Thunder Roll"}, {"comment", "distant storm"}};
    spec.streamTags = {{"handler_name", "StreamHandlerWord"}};
    ASSERT_EQ(AudioEncoder::write(path, spec), QString());
    const QString text = metadata(path);
    const qsizetype title = text.indexOf("Thunder Roll");
    const qsizetype comment = text.indexOf("distant storm");
    const qsizetype handler = text.indexOf("StreamHandlerWord");
    // These must come before the order checks: a missing text has index -1, which would pass as
    // coming before the handler.
    ASSERT_GE(title, 0) << text.toStdString();
    ASSERT_GE(comment, 0) << text.toStdString();
    ASSERT_GE(handler, 0) << text.toStdString();
    EXPECT_LT(title, handler);
    EXPECT_LT(comment, handler);
}

TEST_F(AudioMetadataTest, StreamCommentsAreRead)
{
    // Vorbis comments belong to the stream in an Ogg file.
    const QString path = dir.filePath("comments.ogg");
    AudioEncoder::Spec spec;
    spec.muxer = "ogg";
    spec.encoder = "libvorbis";
    spec.streamTags = {{"DESCRIPTION", "Creaking Ship Hull"}};
    ASSERT_EQ(AudioEncoder::write(path, spec), QString());
    EXPECT_TRUE(metadata(path).contains("Creaking Ship Hull")) << metadata(path).toStdString();
}

TEST_F(AudioMetadataTest, Id3TagsAreRead)
{
    const QString path = dir.filePath("tagged.mp3");
    AudioEncoder::Spec spec;
    spec.muxer = "mp3";
    spec.encoder = "libmp3lame";
    spec.containerTags = {{"title", "Glass Shatter"}, {"artist", "Foley Team"}};
    ASSERT_EQ(AudioEncoder::write(path, spec), QString());
    const QString text = metadata(path);
    EXPECT_TRUE(text.contains("Glass Shatter")) << text.toStdString();
    EXPECT_TRUE(text.contains("Foley Team")) << text.toStdString();
}

TEST_F(AudioMetadataTest, UnreadableFilesGiveEmptyText)
{
    EXPECT_EQ(metadata(dir.filePath("missing.wav")), QString());
    const QString garbage = dir.filePath("garbage.flac");
    // The name claims an audio format, but the content is one repeated byte.
    ASSERT_TRUE(WavWriter::writeBytes(garbage, QByteArray(2048, '\x5a')));
    EXPECT_EQ(metadata(garbage), QString());
    // A playlist under an audio name names a tagged file; nothing of it is read.
    const QString tagged = wavWithInfo("target.wav", {{"IXA1", "secret"}});
    const QString playlist = dir.filePath("list.wav");
    ASSERT_TRUE(WavWriter::writeBytes(playlist, ("ffconcat version 1.0\nfile '" + tagged + "'\n").toUtf8()));
    // Following the playlist would bring in "secret" from target.wav.
    EXPECT_EQ(metadata(playlist), QString());
}

} // namespace
