// Typing into the browser's search field: the real window (offscreen) over a given library.json,
// one key at a time. The search runs inside the key event (there is no debounce), so `update` is
// the time from the key event to the result list's model holding the new rows; `painted` adds
// the work the window posted (layout and paint). Three rounds each type WORD and erase it again
// with Backspace; the first round meets every query for the first time, later rounds find them
// remembered. seconds= is the slowest typed key's update. With a third argument `all-text` the
// search field's menu first chooses the whole-text scope.
#include "BenchCommand.h"

#include "Appearance.h"
#include "BramvaultSearchField.h"
#include "BrowserLayout.h"
#include "BrowserViews.h"
#include "CatalogCoding.h"
#include "Controller.h"
#include "Fonts.h"
#include "Resources.h"
#include "ResultsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One character as the user enters it: a key press for what a keyboard types directly, the
// input method's committed text for the rest (Chinese).
void enter(QWidget *field, QChar character)
{
    if (character.unicode() > 0x20 && character.unicode() < 0x7F) {
        const int key = character.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(field, &release);
        return;
    }
    QInputMethodEvent typing;
    typing.setCommitString(QString(character));
    QCoreApplication::sendEvent(field, &typing);
}

void backspace(QWidget *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &release);
}

struct Keystroke {
    double update = 0;   // key event to the model's new rows (the search runs inside the event)
    double painted = 0;  // and the window's posted work done: layout and paint of the list
    double updateCpu = 0;  // this thread's processor time for each, apart from waiting for a core
    double cpu = 0;
    int rows = 0;
};

// Runs one key and everything it posted.
template <typename Key>
Keystroke time(const ResultsModel &model, Key key)
{
    Keystroke result;
    QElapsedTimer timer;
    const double cpuStart = threadSeconds();
    timer.start();
    key();
    result.update = timer.nsecsElapsed() / 1e9;
    result.updateCpu = threadSeconds() - cpuStart;
    QCoreApplication::processEvents();
    result.painted = timer.nsecsElapsed() / 1e9;
    result.cpu = threadSeconds() - cpuStart;
    result.rows = model.rowCount();
    return result;
}

const BenchCommand type(
    "type", "FILE WORD [all-text]",
    [](const QStringList &args) {
        const bool allText = args.size() == 3 && args.at(2) == QStringLiteral("all-text");
        if ((args.size() != 2 && !allText) || args.at(1).isEmpty()) {
            std::fprintf(stderr, "usage: quorl-bench type FILE WORD [all-text]\n");
            return 2;
        }
        if (!QFileInfo(args.at(0)).isFile()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(0)));
            return 1;
        }
        QString error;
        const std::optional<Catalog> catalog = loadCatalog(catalogPath(), &error);
        if (!catalog) {
            std::fprintf(stderr, "no catalog: %s\n", qPrintable(error));
            return 1;
        }
        Fonts::installApplicationFont();
        Appearance::shared();

        QElapsedTimer timer;
        timer.start();
        // A check argument keeps the library from starting: no scan, no save of FILE.
        Controller controller(*catalog, {QStringLiteral("--check-none")},
                              Controller::Storage{args.at(0), QDir::homePath() + QStringLiteral("/Downloads")});
        controller.start();
        QCoreApplication::processEvents();
        const double opened = timer.nsecsElapsed() / 1e9;

        BramvaultSearchField *field = controller.layout().views().search;
        if (allText)
            field->scopeMenu()->actions().at(1)->trigger();

        // A user looks at the window before typing; what the window does at rest meanwhile
        // (the search index is made on a worker) is not a keystroke's.
        QElapsedTimer resting;
        resting.start();
        while (resting.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        const ResultsModel &model = controller.resultsModel();
        std::printf("sounds=%d opened_seconds=%.3f scope=%s\n", model.rowCount(), opened,
                    qPrintable(SoundFilter::scopeTitle(field->scope())));

        const QString word = args.at(1);
        constexpr int rounds = 3;
        double slowest = 0;
        double slowestPainted = 0;
        double slowestBack = 0;
        for (int round = 1; round <= rounds; ++round) {
            for (qsizetype i = 0; i < word.size(); ++i) {
                const Keystroke k = time(model, [&] { enter(field, word.at(i)); });
                slowest = std::max(slowest, k.update);
                slowestPainted = std::max(slowestPainted, k.painted);
                std::printf("round %d type \"%s\": update=%.6f painted=%.6f update_cpu=%.6f cpu=%.6f rows=%d\n",
                            round, qPrintable(word.left(i + 1)), k.update, k.painted, k.updateCpu, k.cpu, k.rows);
            }
            for (qsizetype i = word.size(); i > 0; --i) {
                const Keystroke k = time(model, [&] { backspace(field); });
                slowestBack = std::max(slowestBack, k.update);
                std::printf("round %d erase to \"%s\": update=%.6f painted=%.6f update_cpu=%.6f cpu=%.6f rows=%d\n",
                            round, qPrintable(word.left(i - 1)), k.update, k.painted, k.updateCpu, k.cpu, k.rows);
            }
        }
        std::printf("slowest_painted=%.6f slowest_erase=%.6f\n", slowestPainted, slowestBack);
        printSeconds(slowest);
        return 0;
    },
    BenchCommand::Application::widgets);

} // namespace
