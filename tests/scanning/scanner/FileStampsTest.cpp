/*
 * Tests FileStamps against real files: the size, date and tags that identify a file's state, and
 * the SHA-256 of its content. The last two tests go through AudioScanner::cachedDigest(), which
 * uses a stamp to decide whether a remembered digest still holds or the file has to be read. Tag
 * tests write extended attributes and skip themselves where the file system refuses them.
 */
#include "ScanFixture.h"

#include <QCryptographicHash>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Stamps = ScanFixture;

// Hashes the bytes in one go from memory, as a check on the digest computed from the file.
QString expectedDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Writes user tags; false when the file system keeps no user attributes.
bool setTags(const QString &path, const QByteArray &value)
{
    // The length is passed explicitly, so no terminating zero is stored; flags of 0 create the
    // attribute or replace an existing one.
    return ::setxattr(path.toUtf8().constData(), "user.xdg.tags", value.constData(), size_t(value.size()), 0) == 0;
}

TEST_F(Stamps, RegularFileHasSizeDatesAndNoTags)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 1));
    const StampResult result = FileStamps::read(path("a.wav").toUtf8());
    ASSERT_TRUE(result.stamp);
    EXPECT_EQ(result.stamp->size, QFileInfo(path("a.wav")).size());
    // Whole seconds only, while a stamp may carry a fraction, hence the tolerance of one second.
    const double expected = dateFromUnix(QFileInfo(path("a.wav")).lastModified().toSecsSinceEpoch());
    EXPECT_NEAR(result.stamp->modified, expected, 1.0);
    EXPECT_TRUE(result.stamp->tags.isEmpty());
    // A second read of an untouched file is equal to the first, dates compared exactly.
    EXPECT_EQ(FileStamps::read(path("a.wav").toUtf8()).stamp, result.stamp);
}

// Existing entries of another kind give neither a stamp nor an error, which sets them apart from a
// missing file, where an error is expected. The link points to a real file, so it is turned down
// for being a link and not for dangling.
TEST_F(Stamps, NothingButPlainFilesHaveStamps)
{
    ASSERT_TRUE(testwav::writeWav(path("target.wav"), 2));
    ASSERT_EQ(::symlink(path("target.wav").toUtf8().constData(), path("link.wav").toUtf8().constData()), 0);
    ASSERT_EQ(::mkfifo(path("pipe.wav").toUtf8().constData(), 0644), 0);
    QDir().mkpath(path("folder.wav"));
    for (const char *name : {"link.wav", "pipe.wav", "folder.wav"}) {
        const StampResult result = FileStamps::read(path(QString::fromUtf8(name)).toUtf8());
        EXPECT_FALSE(result.stamp) << name;
        EXPECT_FALSE(result.error) << name;
    }
}

TEST_F(Stamps, MissingFileSaysSoInChinese)
{
    const StampResult result = FileStamps::read(path("gone.wav").toUtf8());
    EXPECT_FALSE(result.stamp);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, QStringLiteral("文件或文件夹不存在。"));
}

TEST_F(Stamps, TagsAreTrimmedSortedAndPartOfTheStamp)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 3));
    const auto before = FileStamps::read(path("a.wav").toUtf8()).stamp;
    if (!setTags(path("a.wav"), " 拟音 ,Alpha,, zed"))
        GTEST_SKIP() << "this file system refuses user extended attributes";
    const auto tagged = FileStamps::read(path("a.wav").toUtf8()).stamp;
    ASSERT_TRUE(tagged);
    // The blanks around the names and the empty piece between the two commas are gone, and the
    // order is sorted rather than as written.
    EXPECT_EQ(tagged->tags, (QStringList{"Alpha", "zed", "拟音"}));
    EXPECT_NE(tagged, before);
    ASSERT_EQ(::removexattr(path("a.wav").toUtf8().constData(), "user.xdg.tags"), 0);
    // Writing and removing an attribute moves the inode's change time, so this equality holds only
    // while that time is not part of a stamp.
    EXPECT_EQ(FileStamps::read(path("a.wav").toUtf8()).stamp, before);
}

TEST_F(Stamps, LongTagValueIsReadWhole)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 4));
    QByteArray value;
    // Each piece, such as "tag1000,", is 8 bytes, so the value is 1600 bytes long and a short
    // fixed buffer would cut it. The comma at the end must not count as a 201st tag.
    for (int i = 0; i < 200; ++i)
        value += "tag" + QByteArray::number(1000 + i) + ",";
    if (!setTags(path("a.wav"), value))
        GTEST_SKIP() << "this file system refuses user extended attributes";
    EXPECT_EQ(FileStamps::tags(path("a.wav").toUtf8()).size(), 200);
}

TEST_F(Stamps, DigestTable)
{
    struct Case {
        const char *label;
        QByteArray bytes;
    };
    // Sizes sit on and just past a 1 MiB boundary, where a chunked read could drop or repeat
    // bytes; the empty file must still give a digest.
    const QByteArray mib(1 << 20, 'x');
    const Case cases[] = {
        {"empty", QByteArray()},
        {"small", QByteArray("abc")},
        {"exactly one chunk", mib},
        {"one chunk and a byte", mib + "y"},
        {"three chunks and a half", mib + mib + mib + QByteArray(1 << 19, 'z')},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(testwav::writeBytes(path("f.bin"), c.bytes));
        const DigestResult result = FileStamps::sha256(path("f.bin").toUtf8());
        ASSERT_TRUE(result.digest) << c.label;
        EXPECT_EQ(*result.digest, expectedDigest(c.bytes)) << c.label;
    }
    // The file left from the last round, three and a half chunks, must give the same digest
    // through both entry points.
    EXPECT_EQ(*FileStamps::sha256(path("f.bin").toUtf8()).digest,
              *AudioScanner::sha256(path("f.bin")).digest);
}

TEST_F(Stamps, DigestRefusesWhatIsNotAPlainFile)
{
    ASSERT_EQ(::mkfifo(path("pipe.wav").toUtf8().constData(), 0644), 0);
    // Must return at once rather than wait for a writer.
    EXPECT_FALSE(FileStamps::sha256(path("pipe.wav").toUtf8()).digest);
    const DigestResult missing = FileStamps::sha256(path("gone.wav").toUtf8());
    EXPECT_FALSE(missing.digest);
    EXPECT_EQ(missing.error, QStringLiteral("文件或文件夹不存在。"));
}

TEST_F(Stamps, CachedDigestReplacesFailureRecordAndKeepsMemory)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 5));
    const FileStamp stamp = *FileStamps::read(path("a.wav").toUtf8()).stamp;
    // A record of a failed inspection: the stamp matches the file but there is no digest, so
    // cachedDigest() has to read the content.
    ScanRecord failed;
    failed.stamp = stamp;
    failed.revision = 3;
    failed.error = QStringLiteral("boom");
    failed.baseCategory = QStringLiteral("待试听");
    failed.derivedTags = QStringList{"t"};
    state.records.insert(path("a.wav"), failed);
    AudioScanner scanner(ScanRequest{}, state, categories, downloads);

    const auto digest = scanner.cachedDigest(path("a.wav"), stamp);
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, expectedDigest(testwav::wavBytes(5)));
    const ScanRecord record = scanner.records().value(path("a.wav"));
    // The failed record's revision 3 must not survive with its error gone; the new record carries
    // -1, while the base category and derived tags are carried over.
    EXPECT_EQ(record.revision, -1);
    EXPECT_EQ(record.digest, digest);
    EXPECT_FALSE(record.error);
    EXPECT_EQ(record.baseCategory, failed.baseCategory);
    EXPECT_EQ(record.derivedTags, failed.derivedTags);
}

TEST_F(Stamps, CachedDigestTrustsAMatchingRecordAndRefusesAMovedFile)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 6));
    const FileStamp stamp = *FileStamps::read(path("a.wav").toUtf8()).stamp;
    ScanRecord known;
    known.stamp = stamp;
    // Not a real digest, so getting it back proves that the file was not hashed.
    known.digest = QStringLiteral("remembered");
    state.records.insert(path("a.wav"), known);
    AudioScanner scanner(ScanRequest{}, state, categories, downloads);
    EXPECT_EQ(scanner.cachedDigest(path("a.wav"), stamp), QStringLiteral("remembered"));

    // A stamp that no longer describes the file: the content is read but not trusted.
    FileStamp stale = stamp;
    // Ten seconds off the file's real date. The call must give no digest and leave the existing
    // record as it was.
    stale.modified -= 10;
    EXPECT_FALSE(scanner.cachedDigest(path("a.wav"), stale));
    EXPECT_EQ(scanner.records().value(path("a.wav")), known);
    // A file that is gone yields nothing, and asking about it must not create a record.
    EXPECT_FALSE(scanner.cachedDigest(path("gone.wav"), stamp));
    EXPECT_FALSE(scanner.records().contains(path("gone.wav")));
}

} // namespace
