/*
 * Runs a scripted tour of the window in one uninterrupted pass and writes what it finds into a
 * single report. The order matters: the match count of one search is later compared with a
 * category filter, and the row selected after the last search supplies the drag and duration
 * results. The layouts are captured while that search is still in place, and only then is the
 * query cleared to test the filters. Unlike a timed check, it calls refresh and settling steps
 * directly.
 */
#include "SmokeCheck.h"

#include "Appearance.h"
#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "Controller.h"
#include "ScriptedCheck.h"
#include "Surface.h"
#include "WaveView.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMimeData>
#include <memory>

namespace {

// One window size and look to capture. The mode names the screenshot, and the appearance is a
// reference to a string that must outlive the entry.
struct Layout {
    const char *mode;
    int width;
    int height;
    const QString &appearance;
};

void searchFor(Controller &controller, const QString &query)
{
    controller.search()->setText(query);
    // Refreshed at once, so callers can read the filtered list on the next line.
    controller.refresh();
}

// Whether the visible columns of the results table fit beside each other in its viewport.
bool listFits(const Controller &controller)
{
    const BrowserTable *results = controller.results();
    if (!results)
        return false;
    const QHeaderView *header = results->horizontalHeader();
    int columns = 0;
    // Hidden columns take no room. Every visible one counts with its width plus one spacing, the
    // last column included.
    for (int column = 0; column < header->count(); ++column) {
        if (!results->isColumnHidden(column))
            columns += header->sectionSize(column) + Controller::intercellSpacing;
    }
    // The columns may exceed the viewport by two pixels and still fit: a viewport of 396 accepts a
    // sum of 398 but not 399.
    const int available = results->viewport()->width() + 2;
    return available >= columns;
}

// Puts the window into one layout, saves its picture and returns its measurements. Without a
// content view the object is empty, and run() leaves the step out.
QJsonObject layoutStep(Controller &controller, const Layout &layout, const QString &directory)
{
    QWidget *window = controller.window();
    Appearance::shared().setWindowOverride(window, layout.appearance);
    ScriptedCheck::resizeContent(window, controller.contentView(), QSize(layout.width, layout.height));

    QWidget *content = controller.contentView();
    if (!content)
        return {};
    // The layout is chosen for the new size first, then the columns are fitted to the settled
    // table. Fitting earlier would use the widths of the previous layout.
    controller.updateWindowLayout();
    ScriptedCheck::settle(content);
    controller.fitColumns();
    ScriptedCheck::settle(content);
    ScriptedCheck::writeScreenshot(content, QDir(directory).filePath(QString::fromLatin1(layout.mode) + ".png"));

    QJsonObject step;
    step.insert("mode", QString::fromLatin1(layout.mode));
    step.insert("width", double(content->width()));
    step.insert("compact", controller.compact());
    step.insert("narrow", controller.narrow());
    step.insert("listFits", listFits(controller));
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also depend
    // on its parents being shown.
    step.insert("sidebarVisible", controller.sidebarView() && !controller.sidebarView()->isHidden());
    step.insert("filterVisible", controller.sectionPicker() && !controller.sectionPicker()->isHidden());
    if (controller.results())
        step.insert("tableHeight", double(controller.results()->height()));
    else
        step.insert("tableHeight", qint64(0));
    return step;
}

} // namespace

void SmokeCheck::run(Controller &controller)
{
    const QString reportPath = ScriptedCheck::lastArgumentPath(controller.arguments());
    QJsonObject report;

    report.insert("initial", qint64(controller.filtered().size()));
    searchFor(controller, QStringLiteral("木地板 脚步"));
    report.insert("chineseMatches", qint64(controller.filtered().size()));
    searchFor(controller, QStringLiteral("上升"));
    // Kept for the category filter further down, which must find the same number of sounds.
    const qint64 riserMatches = controller.filtered().size();
    report.insert("riserMatches", riserMatches);
    searchFor(controller, QStringLiteral("Whoosh 1"));
    const qint64 englishMatches = controller.filtered().size();
    report.insert("englishMatches", englishMatches);
    if (englishMatches > 0)
        controller.results()->selectRow(0);

    // No drag takes over the data here, so the pointer owns it and frees it at the end.
    const std::unique_ptr<QMimeData> dragged(controller.pasteboardWriterForRow(controller.results(), 0));
    report.insert("dragFileURL", ScriptedCheck::carriesFileURL(dragged.get()));

    // Stays 0 when nothing is selected or no player can be made for the file.
    QJsonValue duration = qint64(0);
    if (const std::optional<Sound> &selected = controller.selected()) {
        const QString url = selected->url();
        if (const std::unique_ptr<AudioPlayer> player = AudioPlayer::create(url))
            duration = player->duration();
        // The overview is read independently of the player, so either can fail without the other.
        // Its peaks and length go into the views by hand, before the layout screenshots are taken.
        if (const std::optional<AudioOverview> overview = audioOverview(url, 280)) {
            controller.wave()->setPeaks(overview->peaks);
            controller.wave()->update();
            controller.time()->setText(QStringLiteral("0:00.00 / ") + Controller::format(overview->duration));
        }
    }
    report.insert("selectedDuration", duration);

    controller.results()->setFocus(Qt::OtherFocusReason);
    const QString directory = ScriptedCheck::directoryOf(reportPath);

    const QWidget *content = controller.contentView();
    // Measured before the layouts below resize the window.
    QJsonArray regular;
    regular.append(content ? double(content->width()) : 0.0);
    regular.append(controller.results() ? double(controller.results()->height()) : 0.0);
    report.insert("regularDimensions", regular);

    const Layout layouts[] = {{"wide-light", 1160, 780, lightAppearanceName},
                              {"split-dark", 650, 680, darkAppearanceName},
                              {"compact-light", 398, 538, lightAppearanceName}};
    QJsonArray steps;
    for (const Layout &layout : layouts) {
        const QJsonObject step = layoutStep(controller, layout, directory);
        if (!step.isEmpty())
            steps.append(step);
    }
    report.insert("layouts", steps);

    // The section pop-up and the source menu are set directly, without their actions, so the
    // sidebar and the list are brought along by hand.
    QComboBox *picker = controller.sectionPicker();
    // A missing entry gives index -1, which leaves the picker without a choice.
    picker->setCurrentIndex(picker->findText(QStringLiteral("上升与反转")));
    controller.search()->setText(QString());
    // The sidebar needs a real row, so -1 becomes 0, the first section.
    controller.sidebar()->selectRow(std::max(0, picker->currentIndex()));
    controller.refresh();
    // The category must list as many sounds as the earlier search found, and each must belong to
    // it. If the search found 12, a filter showing 11 or 13 fails even when every category is
    // right.
    bool categoryFilter = controller.filtered().size() == riserMatches;
    for (const Sound &sound : controller.filtered())
        categoryFilter = categoryFilter && sound.category == QStringLiteral("上升与反转");
    report.insert("categoryFilter", categoryFilter);

    QComboBox *sources = controller.sources();
    // The section chosen above stays set, so the source narrows that section and not the whole
    // library.
    sources->setCurrentIndex(sources->findText(QStringLiteral("Dunmere")));
    controller.refresh();
    // Starting from a non-empty list keeps an empty result from passing, since the loop would then
    // test nothing.
    bool sourceFilter = !controller.filtered().isEmpty();
    for (const Sound &sound : controller.filtered())
        sourceFilter = sourceFilter && sound.source == QStringLiteral("Dunmere");
    report.insert("sourceFilter", sourceFilter);

    ScriptedCheck::writeReport(reportPath, report);
    ScriptedCheck::terminate();
}
