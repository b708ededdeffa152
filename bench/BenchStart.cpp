// Start-up: from the start of the process to the first painted browser window listing a given
// library.json, then the resident memory once the window has settled. The window is built as the
// program builds it (Controller, start) on the offscreen platform, and the
// library starts as it does in the program: with the Downloads watch on, a first Downloads scan
// (of an empty scratch folder) runs and its report is saved.
//
// `start FILE` starts from library.json alone: the scratch home has no snapshot beside it (the
// one the program writes once the window has painted comes after the figure is taken).
// `start --snapshot FILE` first makes the snapshot beside a copy of FILE as a first run does,
// then times a fresh process (`start --store STORE`, a child of this one) starting from it.
// `start --make-snapshot STORE` only writes STORE's snapshot, for timing starts by hand.
#include "BenchCommand.h"

#include "Appearance.h"
#include "ApplicationIdentity.h"
#include "AudioLibrary.h"
#include "BrowserLayout.h"
#include "BrowserTable.h"
#include "BrowserViews.h"
#include "CatalogCoding.h"
#include "Controller.h"
#include "Fonts.h"
#include "QtTranslations.h"
#include "Resources.h"
#include "ResultsModel.h"
#include "StateSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Seconds since the kernel started this process: /proc/self/stat's start time (in clock ticks,
// 10 ms here) against the boot-time clock it is counted on. So the figure includes loading the
// program and its libraries, which a clock started in main() would miss.
double secondsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char *field = text.c_str() + close + 2;   // field 3, the state
    for (int n = 3; n < 22; ++n) {
        field = std::strchr(field, ' ');
        if (!field)
            return -1;
        ++field;
    }
    const double started = std::strtod(field, nullptr) / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

// Watches the result list's viewport: the first time it paints with rows in the model, the time is
// taken once the window's paint has gone through (the next turn of the event loop).
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *viewport, const ResultsModel &model) : m_model(model) { viewport->installEventFilter(this); }

    bool painted() const { return m_seconds >= 0; }
    double seconds() const { return m_seconds; }
    int rows() const { return m_rows; }
    // This process's own costs up to then (a start from a snapshot runs in a child, whose
    // figures /usr/bin/time adds to its parent's).
    const rusage &usage() const { return m_usage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_model.rowCount() > 0) {
            m_seen = true;
            m_rows = m_model.rowCount();
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_seconds = secondsSinceProcessStart();
                getrusage(RUSAGE_SELF, &m_usage);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const ResultsModel &m_model;
    bool m_seen = false;
    int m_rows = 0;
    double m_seconds = -1;
    rusage m_usage{};
};

// Places FILE as the library of this process's scratch home: a hard link, which the save after
// the first scan replaces by rename, leaving FILE as it was. Returns the store's path, or nothing.
std::optional<QString> placeLibrary(const QString &file)
{
    const QString folder = QDir::homePath() + QStringLiteral("/library");
    const QString store = folder + QStringLiteral("/library.json");
    if (!QDir().mkpath(folder)
        || (::link(QFile::encodeName(file).constData(), QFile::encodeName(store).constData()) != 0
            && !QFile::copy(file, store))) {
        std::fprintf(stderr, "cannot place %s in the scratch home\n", qPrintable(file));
        return std::nullopt;
    }
    return store;
}

// A first run's snapshot beside `store`, made as the program makes it after reading library.json.
int makeSnapshot(const QString &store)
{
    const Catalog seed;
    AudioLibrary library(seed, store, QDir::homePath() + QStringLiteral("/Downloads"));
    if (library.startedFromSnapshot() || library.warning()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(store));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (const std::optional<QString> failure = StateSnapshot::write(store, library.state(), 0)) {
        std::fprintf(stderr, "cannot write the snapshot: %s\n", qPrintable(*failure));
        return 1;
    }
    std::printf("snapshot_bytes=%lld snapshot_write_seconds=%.3f\n",
                qlonglong(QFileInfo(StateSnapshot::pathFor(store)).size()), double(timer.nsecsElapsed()) / 1e9);
    return 0;
}

// The snapshot, then the timed start in a fresh process. Returns the child's exit code.
int startFromSnapshot(const QString &store)
{
    if (const int failed = makeSnapshot(store))
        return failed;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("start"), QStringLiteral("--store"), store});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}

const BenchCommand start(
    "start", "[--snapshot] FILE | --store STORE | --make-snapshot STORE",
    [](const QStringList &args) {
        const bool snapshot = args.size() == 2 && args.at(0) == QStringLiteral("--snapshot");
        const bool given = args.size() == 2 && args.at(0) == QStringLiteral("--store");
        const bool onlySnapshot = args.size() == 2 && args.at(0) == QStringLiteral("--make-snapshot");
        if (args.size() != 1 && !snapshot && !given && !onlySnapshot) {
            std::fprintf(stderr, "usage: quorl-bench start [--snapshot] FILE\n");
            return 2;
        }
        const QString file = QFileInfo(args.constLast()).absoluteFilePath();
        if (!QFileInfo(file).isFile()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 1;
        }
        if (onlySnapshot)
            return makeSnapshot(file);
        QString store = file;
        if (!given) {
            const std::optional<QString> placed = placeLibrary(file);
            if (!placed)
                return 1;
            store = *placed;
        }
        if (snapshot)
            return startFromSnapshot(store);
        const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
        if (!QDir().mkpath(downloads)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(downloads));
            return 1;
        }

        // As the program's main() does, but for the single-instance lock.
        QString error;
        const std::optional<Catalog> catalog = loadCatalog(catalogPath(), &error);
        if (!catalog) {
            std::fprintf(stderr, "no catalog: %s\n", qPrintable(error));
            return 1;
        }
        ApplicationIdentity::apply();
        installQtTranslations(*QCoreApplication::instance());
        Fonts::installApplicationFont();
        Appearance::shared();

        const double beforeWindow = secondsSinceProcessStart();
        Controller controller(*catalog, {}, Controller::Storage{store, downloads});
        controller.start();
        const double launched = secondsSinceProcessStart();
        FirstPaint paint(controller.layout().views().results->viewport(), controller.resultsModel());

        // Idle: the window painted and two looks a second apart found no scan or save under way.
        QElapsedTimer waited;
        waited.start();
        QTimer settle;
        settle.setInterval(1000);
        int quietTicks = 0;
        QObject::connect(&settle, &QTimer::timeout, [&] {
            quietTicks = paint.painted() && !controller.library().busy() ? quietTicks + 1 : 0;
            if (quietTicks >= 2) {
                settle.stop();
                QCoreApplication::exit(0);
            } else if (waited.elapsed() > 600000) {
                std::fprintf(stderr, "the window did not settle within ten minutes\n");
                QCoreApplication::exit(1);
            }
        });
        settle.start();
        if (QCoreApplication::exec() != 0)
            return 1;

        std::printf("sounds=%lld rows=%d from_snapshot=%d before_window_seconds=%.3f launched_seconds=%.3f rss_mb=%.1f\n",
                    qlonglong(controller.library().items().size()), paint.rows(),
                    int(controller.library().startedFromSnapshot()), beforeWindow, launched, residentMegabytes());
        const rusage &usage = paint.usage();
        std::printf("to_first_paint: minor_faults=%ld user_seconds=%.3f system_seconds=%.3f\n", usage.ru_minflt,
                    double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
                    double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6);
        if (controller.library().warning())
            std::printf("warning=%s\n", qPrintable(controller.library().warning()->simplified()));
        printSeconds(paint.seconds());
        return 0;
    },
    BenchCommand::Application::widgets);

} // namespace
