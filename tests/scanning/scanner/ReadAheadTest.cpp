#include "AsNobody.h"
#include "ScanFixture.h"

#include "AudioEncoder.h"
#include "WavWriter.h"

#include <QDir>

#include <sys/xattr.h>

namespace {

// Files read ahead on helper threads are applied in walk order: a pass gives exactly the output
// of a pass that reads every file on its own thread, whatever the number of threads.
class ReadAheadPass : public ScanFixture {
protected:
    struct Outcome {
        ScanOutput output;
        std::vector<qint64> progress;
    };

    // One pass from `from` with `workers` threads reading files, as "nobody" when run as root so
    // that the locked file and folder stay closed to every thread of the pass.
    Outcome passWith(int workers, const AudioState &from)
    {
        Outcome outcome;
        AsNobody nobody(dir.path());
        AudioScanner scanner(ScanRequest{{path("tree"), path("tree/b"), path("other")}, QStringLiteral("手动扫描"),
                                         false},
                             from, categories, downloads);
        scanner.setWorkers(workers);
        outcome.output = scanner.run([&](qint64 scanned) { outcome.progress.push_back(scanned); });
        return outcome;
    }

    // The output with the ids of sounds new in the pass replaced by their order of appearance and
    // the report's clock times left out: all that may differ between two equal passes.
    static ScanOutput comparable(ScanOutput output, const AudioState &from)
    {
        QSet<QString> known;
        for (const Sound &sound : from.items)
            known.insert(sound.id);
        int fresh = 0;
        for (Sound &sound : output.items) {
            if (!known.contains(sound.id))
                sound.id = QStringLiteral("new-%1").arg(fresh++);
        }
        output.report.started = 0;
        output.report.finished.reset();
        return output;
    }

    // Passes with two and three threads compared with one; the one-thread pass is returned.
    ScanOutput expectSameForEveryWorkerCount(const AudioState &from)
    {
        const Outcome one = passWith(1, from);
        const ScanOutput expected = comparable(one.output, from);
        for (int workers : {2, 3}) {
            SCOPED_TRACE(workers);
            const Outcome many = passWith(workers, from);
            const ScanOutput got = comparable(many.output, from);
            EXPECT_EQ(got.items, expected.items);
            EXPECT_EQ(got.records, expected.records);
            EXPECT_EQ(got.report.details, expected.report.details);
            EXPECT_EQ(got.report, expected.report);
            EXPECT_EQ(got.retry, expected.retry);
            EXPECT_EQ(many.progress, one.progress);
        }
        return one.output;
    }

    static QString encoded(const QString &file, const char *muxer, const char *encoder, qint64 bitRate = 0,
                           AudioEncoder::Tags tags = {})
    {
        AudioEncoder::Spec spec;
        spec.muxer = muxer;
        spec.encoder = encoder;
        spec.frames = 4410;
        spec.bitRate = bitRate;
        spec.bitExact = true;
        spec.containerTags = std::move(tags);
        QDir().mkpath(QFileInfo(file).path());
        return AudioEncoder::write(file, spec);
    }

    // The n-th numbered take: six folders of 25 entries or so, one of them a subfolder in the middle
    // of the listing, so that the walk goes down into it while a helper looks up the far end.
    QString take(int n) const
    {
        return path(QStringLiteral("tree/%1/%2/%3take_%4.wav")
                        .arg(QChar('a' + n % 3))
                        .arg(n % 2)
                        .arg(n % 13 == 0 ? QStringLiteral("sub/") : QString())
                        .arg(n));
    }

    // Copies a file, creating the copy's folders.
    static bool copy(const QString &from, const QString &to)
    {
        QFile file(from);
        return file.open(QIODevice::ReadOnly) && testwav::writeBytes(to, file.readAll());
    }
};

TEST_F(ReadAheadPass, GivesTheOutputOfOneThread)
{
    // Nested folders with more files than the read-ahead window, every seventh a copy of the
    // file three before it, every eleventh not audio at all.
    QList<QByteArray> contents;
    for (int i = 0; i < 150; ++i) {
        contents.append(i % 7 == 6    ? contents[i - 3]
                        : i % 11 == 10 ? QByteArray(3000 + i, 'q')
                                       : testwav::wavBytes(i, 400 + i));
        ASSERT_TRUE(testwav::writeBytes(take(i), contents.last()));
    }
    // Every container the scanner accepts that this FFmpeg writes, one with tags a rule reads.
    ASSERT_EQ(encoded(path("tree/b/mixed/tone.flac"), "flac", "flac"), QString());
    ASSERT_EQ(encoded(path("tree/b/mixed/tone.aiff"), "aiff", "pcm_s16be"), QString());
    ASSERT_EQ(encoded(path("tree/b/mixed/tone.m4a"), "ipod", "aac", 96000), QString());
    ASSERT_EQ(encoded(path("tree/b/mixed/tone.mp3"), "mp3", "libmp3lame", 128000), QString());
    ASSERT_EQ(encoded(path("tree/b/mixed/tone.ogg"), "ogg", "libvorbis"), QString());
    ASSERT_EQ(encoded(path("tree/b/mixed/field.flac"), "flac", "flac", 0, {{"comment", "field recording"}}),
              QString());
    ASSERT_TRUE(testwav::writeBytes(
        path("tree/b/mixed/field.wav"),
        WavWriter::bytes({8000, 1, WavWriter::Encoding::Int16}, 800, {},
                         WavWriter::infoChunk({{"ICMT", "a field recording"}}))));
    // The same tone in two containers of one size, and copies under several folders.
    ASSERT_TRUE(copy(path("tree/b/mixed/tone.flac"), path("other/tone copy.flac")));
    ASSERT_TRUE(copy(take(0), path("other/deep/er/take_0 copy.wav")));
    ASSERT_TRUE(testwav::writeBytes(path("other/empty.wav"), {}));
    // Tags where the file system keeps them.
    ::setxattr(path("other/deep/er/take_0 copy.wav").toUtf8().constData(), "user.xdg.tags", "雨,室外", 10, 0);
    // Closed to the pass: a file and a folder.
    ASSERT_TRUE(testwav::writeWav(path("tree/c/locked.wav"), 900));
    ASSERT_TRUE(QFile::setPermissions(path("tree/c/locked.wav"), QFileDevice::Permissions()));
    ASSERT_TRUE(testwav::writeWav(path("tree/c/closed/inside.wav"), 901));
    ASSERT_TRUE(QFile::setPermissions(path("tree/c/closed"), QFileDevice::Permissions()));
    // A name that is not UTF-8.
    const QByteArray badName = dir.path().toUtf8() + "/tree/c/bad\xff.wav";
    {
        const QByteArray content = testwav::wavBytes(902);
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }

    ScanRule byMetadata;
    byMetadata.category = QStringLiteral("自然与环境");
    byMetadata.label = QStringLiteral("外录");
    byMetadata.metadataContains = QStringList{"field recording"};
    ScanRule byName;
    byName.category = QStringLiteral("提示与数字");
    byName.nameContains = QStringList{"take_1"};
    byName.addTags = QStringList{"一号"};
    setRules({byName, byMetadata});

    bool closed = false;
    {
        AsNobody nobody(dir.path());
        closed = !canOpen(path("tree/c/locked.wav"));
    }

    // A first pass: everything is new.
    const ScanOutput first = expectSameForEveryWorkerCount(state);
    EXPECT_GE(first.report.added, 120);
    EXPECT_GE(first.report.duplicates, 20);
    EXPECT_GE(first.report.failures, closed ? 18 : 16);
    EXPECT_TRUE(std::any_of(first.items.cbegin(), first.items.cend(),
                            [](const Sound &sound) { return sound.category == "自然与环境" && sound.name == "field.wav"; }));

    // A second pass over the first one's library, after edits: the passes must agree on which
    // sounds keep their ids, which copies leave and which files join another sound.
    state.items = first.items;
    state.records = first.records;
    ASSERT_TRUE(testwav::writeWav(take(0), 5000, 400));
    ASSERT_TRUE(testwav::makeOld(take(0), 30));
    ASSERT_TRUE(testwav::writeWav(take(16), 1, 401));
    ASSERT_TRUE(testwav::makeOld(take(16), 30));
    ASSERT_TRUE(QFile::remove(take(2)));
    ASSERT_TRUE(copy(path("tree/b/mixed/tone.mp3"), path("other/tone again.mp3")));
    ASSERT_TRUE(testwav::writeWav(path("tree/b/1/new.wav"), 7000));
    const ScanOutput second = expectSameForEveryWorkerCount(state);
    EXPECT_GE(second.report.added, 2);
    EXPECT_GE(second.report.duplicates, 2);

    // An unchanged tree: nothing to read ahead.
    state.items = second.items;
    state.records = second.records;
    const ScanOutput third = expectSameForEveryWorkerCount(state);
    EXPECT_EQ(third.report.added + third.report.updated + third.report.duplicates, 0);

    QFile::setPermissions(path("tree/c/closed"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::unlink(badName.constData());
}

} // namespace
