/*
 * Drives the browser window through one synchronous pass and gathers each answer in a single JSON
 * report, written at the end. The steps share the window's state, so their order matters: the
 * search for "Whoosh 1" selects the row that the drag, preview, screenshot and clipboard steps
 * then use, and the filters come after those because they replace the query. Events are processed
 * only inside the steps that need the window system, such as resizing and waiting for the folder
 * chooser.
 */
#include "SmokeCheck.h"

#include "Appearance.h"
#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "BrowserWindow.h"
#include "LibraryPanel.h"
#include "ScriptedCheck.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace {

// The mode is both the label in the report and the screenshot's file name, so it must differ
// between layouts.
struct Layout {
    const char *mode;
    int width;
    int height;
    const QString &appearance;
};

// Puts the window into one layout, saves its picture and reads back how the window arranged
// itself. Without a content widget it returns an empty object, which run leaves out of the layouts
// array.
QJsonObject layoutStep(BrowserWindow &browser, const Layout &layout, const QString &directory)
{
    QWidget *window = browser.window();
    Appearance::shared().setWindowOverride(window, layout.appearance);
    ScriptedCheck::resizeContent(window, browser.content(), QSize(layout.width, layout.height));

    QWidget *content = browser.content();
    if (!content)
        return {};
    // Columns are fitted between two settles: the first brings the layout up to date with the new
    // size, the second applies what the fitting may have changed, so picture and figures agree.
    browser.layOut();
    ScriptedCheck::settle(content);
    browser.fitColumns();
    ScriptedCheck::settle(content);
    ScriptedCheck::writeScreenshot(content, QDir(directory).filePath(QString::fromLatin1(layout.mode) + ".png"));

    QJsonObject step;
    step.insert("mode", QString::fromLatin1(layout.mode));
    // This is the width actually reached; it can differ from the requested one, as resizeContent
    // stops waiting after two seconds.
    step.insert("width", double(content->width()));
    step.insert("compact", browser.compact());
    step.insert("narrow", browser.narrow());
    step.insert("listFits", browser.listFits());
    step.insert("sidebarVisible", browser.sidebarVisible());
    step.insert("filterVisible", browser.sectionPickerVisible());
    step.insert("tableHeight", double(browser.listHeight()));
    return step;
}

// The copy button with the selected sound: whether its path is on the clipboard as another
// application would read it, and what the window said.
QJsonObject clipboardStep(BrowserWindow &browser)
{
    QJsonObject step;
    const std::optional<Sound> &selected = browser.selected();
    // With nothing selected the report still gets a clipboard entry, but an empty one.
    if (!selected)
        return step;
    browser.copySelectedPath();
    step.insert("copied", QGuiApplication::clipboard()->text() == selected->existingPath());
    step.insert("hint", browser.hint());
    return step;
}

// The management window's folder chooser: the desktop's own through the portal, or Qt's when
// there is none. Qt's counts as shown once the window system has put it on screen; it is then
// cancelled, so nothing is added.
QJsonObject folderChooserStep(BrowserWindow &browser)
{
    QJsonObject step;
    browser.openLibraryPanel();
    LibraryPanel *panel = browser.libraryPanel();
    if (!panel)
        return step;
    panel->chooseFolders();
    // The dialog is looked up afresh on each call because it may appear only while events are
    // processed. Its window handle is null until a native window exists, hence the check before
    // asking for exposure.
    auto exposed = [panel] {
        const QFileDialog *dialog = panel->folderChooser();
        return dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed();
    };
    // This thread has to keep processing events, or neither the dialog nor an answer from the
    // desktop could arrive. Only an exposed Qt dialog ends the wait early, so a run without one
    // takes the full ten seconds here.
    const QDeadlineTimer deadline(10000);
    while (!exposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (QFileDialog *dialog = panel->folderChooser()) {
        step.insert("kind", QStringLiteral("dialog"));
        // A dialog that exists but did not reach the screen in time is reported as kind "dialog"
        // with shown false.
        step.insert("shown", exposed());
        step.insert("title", dialog->windowTitle());
        step.insert("folder", dialog->directory().absolutePath());
        dialog->reject();
    } else {
        step.insert("kind", panel->askingDesktopChooser() ? QStringLiteral("portal") : QStringLiteral("none"));
        step.insert("shown", panel->askingDesktopChooser());
    }
    panel->close();
    return step;
}

} // namespace

void SmokeCheck::run(BrowserWindow &browser, const QString &reportPath)
{
    QJsonObject report;

    report.insert("platform", QGuiApplication::platformName());
    report.insert("initial", qint64(browser.visibleSounds().size()));
    browser.setQuery(QStringLiteral("木地板 脚步"));
    report.insert("chineseMatches", qint64(browser.visibleSounds().size()));
    browser.setQuery(QStringLiteral("上升"));
    // Kept for the category step, which expects the section to show as many sounds as this search.
    const qint64 riserMatches = browser.visibleSounds().size();
    report.insert("riserMatches", riserMatches);
    browser.setQuery(QStringLiteral("Whoosh 1"));
    const qint64 englishMatches = browser.visibleSounds().size();
    report.insert("englishMatches", englishMatches);
    if (englishMatches > 0)
        browser.selectRow(0);

    // The caller owns the drag item, so it is freed here once its URL has been examined.
    const std::unique_ptr<QMimeData> dragged(browser.dragItem(0));
    report.insert("dragFileURL", ScriptedCheck::carriesFileURL(dragged.get()));

    // Stays 0 when nothing is selected or no player could be made for the file.
    QJsonValue duration = qint64(0);
    if (const std::optional<Sound> &selected = browser.selected()) {
        const QString path = selected->existingPath();
        if (const std::unique_ptr<AudioPlayer> player = AudioPlayer::create(path))
            duration = player->duration();
        if (std::optional<AudioOverview> overview = audioOverview(path, 280))
            browser.showOverview(std::move(overview->peaks), overview->duration);
    }
    report.insert("selectedDuration", duration);

    browser.focusResults();
    const QString directory = ScriptedCheck::directoryOf(reportPath);

    // Taken before the layouts below resize the window, as a pair of content width and list
    // height.
    const QWidget *content = browser.content();
    QJsonArray regular;
    regular.append(content ? double(content->width()) : 0.0);
    regular.append(double(browser.listHeight()));
    report.insert("regularDimensions", regular);

    const Layout layouts[] = {{"wide-light", 1160, 780, lightAppearanceName},
                              {"split-dark", 650, 680, darkAppearanceName},
                              {"compact-light", 398, 538, lightAppearanceName}};
    QJsonArray steps;
    for (const Layout &layout : layouts) {
        const QJsonObject step = layoutStep(browser, layout, directory);
        if (!step.isEmpty())
            steps.append(step);
    }
    report.insert("layouts", steps);
    // After the screenshots, which show the selected sound's location rather than the copy's answer.
    report.insert("clipboard", clipboardStep(browser));

    // The query is cleared first so that it does not narrow the section's list as well.
    browser.setQuery(QString());
    browser.chooseSection(QStringLiteral("上升与反转"));
    // Both the count and each sound's category must agree: with 7 riser matches, a section showing
    // 6 fails, and so does one showing 7 with a single stray category.
    bool categoryFilter = browser.visibleSounds().size() == riserMatches;
    for (const Sound &sound : browser.visibleSounds())
        categoryFilter = categoryFilter && sound.category == QStringLiteral("上升与反转");
    report.insert("categoryFilter", categoryFilter);

    browser.chooseSource(QStringLiteral("Dunmere"));
    // An empty list fails at once, since the loop below would find nothing to object to.
    bool sourceFilter = !browser.visibleSounds().isEmpty();
    for (const Sound &sound : browser.visibleSounds())
        sourceFilter = sourceFilter && sound.source == QStringLiteral("Dunmere");
    report.insert("sourceFilter", sourceFilter);

    report.insert("folderChooser", folderChooserStep(browser));

    ScriptedCheck::writeReport(reportPath, report);
    ScriptedCheck::terminate();
}
