/*
 * Checks that creating a player agrees with the decoding layer about which files can be played.
 * Each table entry builds one file in a temporary folder and says whether it should play, and the
 * single test runs once for each entry. The path goes to the preview check, to the player's own
 * check and to the player's creation, and all three answers must match. For an accepted file the
 * player's duration is then compared with the length of a freshly opened preview.
 */
#include "AudioFile.h"
#include "AudioPlayer.h"
#include "AudioPreview.h"
#include "AudioEncoder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A file of each kind the decoder's tests refuse or accept, made in `dir`; the path to open.
struct OpeningCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    bool plays;
    std::function<QString(const QDir &dir)> make;
};

QString written(const QDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    return WavWriter::writeBytes(path, bytes) ? path : QString();
}

// A mono float frame takes four bytes, so CutShort's 4410 * 4 bytes after the first 44 keep 4410
// frames, a tenth of a second.
QByteArray secondOfTone()
{
    return WavWriter::floatWav(44100, 1, 44100, AudioEncoder::tone);
}

const OpeningCase kOpenings[] = {
    {"Missing", false, [](const QDir &dir) { return dir.filePath("missing.wav"); }},
    {"Empty", false, [](const QDir &dir) { return written(dir, "empty.wav", {}); }},
    {"HeaderOnly", false, [](const QDir &dir) { return written(dir, "header.wav", secondOfTone().left(44)); }},
    {"Text", false, [](const QDir &dir) { return written(dir, "notes.ogg", "just some words, not audio\n"); }},
    {"PlaylistOfAGoodFile", false,
     [](const QDir &dir) {
         // The target would play by itself, so a refusal concerns the list and not the file it
         // names.
         const QString target = written(dir, "target.wav", secondOfTone());
         return written(dir, "list.wav", QStringLiteral("ffconcat version 1.0\nfile '%1'\n").arg(target).toUtf8());
     }},
    {"Fifo", false,
     [](const QDir &dir) {
         const QString path = dir.filePath("x.wav");
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
         // a check that simply opened the path would hang.
         return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
     }},
    {"Folder", false, [](const QDir &dir) { return dir.mkdir("folder.wav") ? dir.filePath("folder.wav") : QString(); }},
    {"Device", false, [](const QDir &) { return QStringLiteral("/dev/zero"); }},
    {"Wav", true, [](const QDir &dir) { return written(dir, "tone.wav", secondOfTone()); }},
    {"CutShort", true, [](const QDir &dir) { return written(dir, "cut.wav", secondOfTone().left(44 + 4410 * 4)); }},
    {"WavNamedMp3", true, [](const QDir &dir) { return written(dir, "tone.mp3", secondOfTone()); }},
    {"Flac", true,
     [](const QDir &dir) {
         AudioEncoder::Spec spec;
         spec.muxer = "flac";
         spec.encoder = "flac";
         const QString path = dir.filePath("tone.flac");
         return AudioEncoder::write(path, spec).isEmpty() ? path : QString();
     }},
};

class PlayerOpeningTest : public ::testing::TestWithParam<OpeningCase> {};

// The player is created exactly for the files the decode layer's preview check accepts, and
// then reports the length that the start of a preview counted.
TEST_P(PlayerOpeningTest, CreationFollowsThePreviewCheck)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().make(QDir(dir.path()));
    // An empty path means the case could not make its file; stopping here keeps that from passing
    // as a refusal.
    ASSERT_FALSE(path.isEmpty());

    const bool previewable = canPreview(path);
    EXPECT_EQ(previewable, GetParam().plays);
    EXPECT_EQ(AudioPlayer::canPlay(path), previewable);
    QString error;
    std::unique_ptr<AudioPlayer> player = AudioPlayer::create(path, &error);
    ASSERT_EQ(bool(player), previewable) << error.toStdString();
    if (!player) {
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    AudioBuffer first;
    std::unique_ptr<AudioFile> preview = openPreview(path, first);
    ASSERT_TRUE(preview);
    EXPECT_GT(preview->length(), 0);
    EXPECT_DOUBLE_EQ(player->duration(), double(preview->length()) / preview->sampleRate());
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerOpeningTest, ::testing::ValuesIn(kOpenings),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) { return std::string(info.param.name); });

} // namespace
