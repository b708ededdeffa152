/*
 * Runs the real executable with --check against a throwaway home folder and compares its printed
 * lines, exit status and error output with exact expectations. Most tests write small audio files,
 * put entries for them into a library file and then start the program, which finds that file
 * through the redirected home. The order matters: sounds and library must be on disk before the
 * program starts. One test writes no library and so sees the shipped catalog.
 */
#include "AudioState.h"
#include "StateCoding.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

// A short decodable WAV: 16-bit mono, a quiet tone.
QByteArray toneWav()
{
    // 800 samples at 8000 Hz last a tenth of a second, and the peak is 8000/32767, about a quarter
    // of full scale.
    return WavWriter::bytes({8000, 1, WavWriter::Encoding::Int16}, 800,
                            [](int, qint64 i) { return float(8000.0 / 32767.0 * std::sin(double(i) * 0.3)); });
}

// The path is stored unchecked, so a test can name a file that was never written.
Sound sound(const QString &id, const QString &name, const QString &path, const QString &source,
            const QStringList &alternates = {})
{
    Sound s;
    s.id = id;
    s.name = name;
    s.path = path;
    s.source = source;
    s.category = QStringLiteral("其他");
    s.alternates = alternates;
    return s;
}

// Runs `quorl` with its own home, so the library it sees is the one the test wrote.
class CatalogCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        files = home.filePath("files");
        ASSERT_TRUE(QDir().mkpath(files));
        // Must lie under the XDG_DATA_HOME that run() sets, or the program would not see this
        // library.
        store = home.filePath(".local/share/app.kelvarion.bramvault/library.json");
    }

    // Returns the path so that a sound can be built around the call. The file is closed, and so
    // flushed, before the caller gets it.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files + '/' + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return path;
    }

    void writeLibrary(const QList<Sound> &items)
    {
        AudioState state;
        state.items = items;
        QString error;
        const QByteArray json = encodeState(state, &error);
        // An empty encoding means failure; even a library without items encodes to some bytes.
        ASSERT_FALSE(json.isEmpty()) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
        QFile out(store);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(json) == json.size());
    }

    struct Run {
        // Stays -1 when the program crashed, which no expected exit code matches.
        int status = -1;
        QString out;
        QString errors;
    };

    Run run(const QStringList &arguments)
    {
        QProcess process;
        // Starts from the caller's environment and replaces only what decides where files are
        // found and which display is used.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(QUORL_EXECUTABLE, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        Run result;
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QTemporaryDir home;
    QString files;
    QString store;
};

// Playable is 3 of 5: a, b, and d through its alternate. Only c counts as missing, since e exists
// but does not decode. The waveform total fits at most two examples per source: a and b for Field,
// d for Studio, e for 下载, of which e fails, giving 3/4.
TEST_F(CatalogCheckTest, MissingAlternateAndUndecodableFiles)
{
    writeLibrary({
        sound("a", "Good One", file("good1.wav", toneWav()), "Field"),
        sound("b", "Good Two", file("good2.wav", toneWav()), "Field"),
        sound("c", "Gone", files + "/gone.wav", "Field"),
        sound("d", "Moved", files + "/moved.wav", "Studio", {file("moved-here.wav", toneWav())}),
        sound("e", "破损文件", file("broken.wav", QByteArray(3000, 'z')), "下载"),
    });
    QFile before(store);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();

    const Run result = run({"--check"});
    EXPECT_EQ(result.out.toStdString(),
              "No in-app preview: Gone\n"
              "No in-app preview: 破损文件\n"
              "Waveform examples: 3/4, playable: 3/5, missing: 1, indexed: 5\n");
    // The missing file accounts for this status; undecodable files alone leave it at 0, as the
    // next test shows.
    EXPECT_EQ(result.status, 1);
    // The check's lines are its whole output: nothing goes to standard error.
    EXPECT_EQ(result.errors.toStdString(), "");

    // The check changes nothing.
    QFile after(store);
    // Opened anew by path, so a library replaced by another file would be noticed as well as one
    // edited in place.
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), stored);
}

TEST_F(CatalogCheckTest, UndecodableFilesDoNotFailTheCheck)
{
    writeLibrary({
        sound("a", "One", file("one.wav", toneWav()), "Field"),
        sound("b", "Two", file("two.wav", toneWav()), "Field"),
        sound("c", "Three", file("three.wav", toneWav()), "Field"),
        sound("d", "Text", file("notes.mp3", "not audio"), "Other"),
    });
    // With both options given, the check's output and status are what come out.
    const Run result = run({"--smoke", "--check"});
    EXPECT_EQ(result.out.toStdString(),
              "No in-app preview: Text\n"
              "Waveform examples: 2/3, playable: 3/4, missing: 0, indexed: 4\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors.toStdString(), "");
}

// A library that exists but holds nothing stays empty instead of falling back to the catalog, and
// zero totals count as success.
TEST_F(CatalogCheckTest, EmptyLibrary)
{
    writeLibrary({});
    const Run result = run({"--check"});
    EXPECT_EQ(result.out.toStdString(), "Waveform examples: 0/0, playable: 0/0, missing: 0, indexed: 0\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors.toStdString(), "");
}

TEST_F(CatalogCheckTest, NewLibraryChecksTheShippedCatalog)
{
    // No library yet: the catalog's own sounds are checked, and they are all there and decodable.
    const Run result = run({"--check"});
    EXPECT_EQ(result.status, 0) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains("No in-app preview"));
    // The totals are left open so the catalog can grow without changing this test.
    EXPECT_TRUE(result.out.contains(", missing: 0, indexed: ")) << result.out.toStdString();
    EXPECT_EQ(result.errors.toStdString(), "");
    // Checking a new library must not create its file.
    EXPECT_FALSE(QFile::exists(store));
}

} // namespace
