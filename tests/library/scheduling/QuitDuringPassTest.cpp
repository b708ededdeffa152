#include "AudioLibrary.h"
#include "AudioScanner.h"
#include "StateCoding.h"
#include "StoreJournal.h"
#include "TestSupport.h"
#include "../../scanning/scanner/TestWav.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// Quitting while a pass runs over thousands of files: the library goes (deleted by its owner, or
// with its owner from the event loop, as a window's quit does) in the middle of the pass. The pass
// must stop at once, nothing of it may arrive afterwards, and the store keeps what the last
// finished pass left. The sanitizer run of the suite runs these too, so a delivery to a destroyed
// object would be caught there as a use after free.

namespace {

constexpr int manyFiles = 3000;

enum class Quit {
    deleted,         // its owner deletes it
    ownerDeleteLater // its owner goes from the event loop, which then runs on
};
enum class When {
    afterProgress,  // once the pass has reported its first files
    atOnce          // right after the pass starts
};

struct QuitCase {
    const char *name;
    Quit quit;
    When when;
};

std::ostream &operator<<(std::ostream &out, const QuitCase &c)
{
    return out << c.name;
}

Catalog seed()
{
    Catalog catalog;
    for (const char *name : {"拟音与动作", "自然与环境", "待试听"})
        catalog.categories.append({QString::fromUtf8(name), QString()});
    return catalog;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the queued calls the event loop delivers, to any object, while it is installed.
class DeliveryCounter : public QObject {
public:
    int deliveries = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++deliveries;
        return false;
    }
};

class QuitDuringPass : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(QDir().mkpath(downloads()));
    }

    QString folder() const { return dir.filePath(QStringLiteral("Sounds")); }
    QString downloads() const { return dir.filePath(QStringLiteral("Downloads")); }
    QString store() const { return dir.filePath(QStringLiteral("state/library.json")); }

    QTemporaryDir dir;
};

TEST_P(QuitDuringPass, StopsAtOnceDeliversNothingAndKeepsTheLastFinishedPass)
{
    const QuitCase &c = GetParam();
    auto owner = std::make_unique<QObject>();
    QPointer<AudioLibrary> library = new AudioLibrary(seed(), store(), downloads(), owner.get());

    // A first pass over a few files finishes and is stored.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(testwav::writeWav(folder() + QStringLiteral("/earlier-%1.wav").arg(i), i));
    QSignalSpy firstEnded(library.data(), &AudioLibrary::itemsReplaced);
    library->addFolders({folder()});
    ASSERT_TRUE(firstEnded.wait(60000));
    library->waitForWrites();
    ASSERT_FALSE(library->busy());
    const AudioState finished = library->state();
    ASSERT_EQ(finished.items.size(), 3);
    ASSERT_EQ(finished.recentReports.size(), 1);
    const QByteArray storedBytes = readAll(store());
    ASSERT_FALSE(storedBytes.isEmpty());

    // Thousands of new files, one folder of them: the next pass has much to do.
    for (int i = 0; i < manyFiles; ++i)
        ASSERT_TRUE(testwav::writeWav(folder() + QStringLiteral("/many/%1.wav").arg(i, 4, 10, QLatin1Char('0')),
                                      100 + i, 200));

    QSignalSpy progress(library.data(), &AudioLibrary::scanProgressed);
    library->scanNow();
    ASSERT_TRUE(library->busy());
    if (c.when == When::afterProgress) {
        ASSERT_TRUE(progress.wait(60000));
    }
    const std::shared_ptr<const PassControl> control = library->passControl();
    ASSERT_TRUE(control);
    ASSERT_FALSE(control->stopRequested());

    if (c.quit == Quit::deleted) {
        owner.reset();
    } else {
        QEventLoop loop;
        QObject::connect(owner.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        owner.release()->deleteLater();
        loop.exec();
    }
    ASSERT_TRUE(library.isNull());

    // (a) The pass was asked to stop while it was under way, and its threads were joined before
    // the library was gone; each of them began at most the one file it was already at.
    ASSERT_TRUE(control->stopRequested());
    EXPECT_TRUE(control->joined());
    EXPECT_LT(control->filesBegunAtStop(), manyFiles) << "the pass had ended before the quit";
    EXPECT_LE(control->filesBegun() - control->filesBegunAtStop(), AudioScanner::defaultWorkers());

    // (b) Nothing of the pass is delivered once the library is gone, to it or to anything else,
    // and no file is begun any more.
    const qint64 begunWhenGone = control->filesBegun();
    DeliveryCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.deliveries, 0);
    EXPECT_EQ(control->filesBegun(), begunWhenGone);

    // (c) The stopped pass wrote nothing: the store holds the first pass's state (library.json on
    // its own, once the quit folded the journal into it), and a library opened on it again has
    // exactly that state.
    QString error;
    const std::optional<AudioState> alone = decodeState(readAll(store()), &error);
    ASSERT_TRUE(alone) << error.toStdString();
    EXPECT_EQ(*alone, finished);
    const std::optional<AudioState> stored = StoreJournal::readStore(store(), &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_EQ(*stored, finished);
    const AudioLibrary reopened(seed(), store(), downloads());
    EXPECT_EQ(reopened.state(), finished);
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitDuringPass,
                         ::testing::Values(QuitCase{"DeletedAfterProgress", Quit::deleted, When::afterProgress},
                                           QuitCase{"OwnerLeavesTheEventLoopAfterProgress", Quit::ownerDeleteLater,
                                                    When::afterProgress},
                                           QuitCase{"DeletedRightAfterTheStart", Quit::deleted, When::atOnce}),
                         [](const ::testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.name); });

} // namespace
