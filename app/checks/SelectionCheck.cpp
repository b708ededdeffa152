/*
 * Runs the check as a chain of steps on one heap object. begin selects the first match, capture
 * and measure then take turns for each entry of the captures table, and typeQuery and finish end
 * the run. capture sets look, size and focus, and a timer returns control to the event loop before
 * measure reads the outcome into m_appearances. The report is written only in finish, so a run
 * that stops earlier leaves none.
 */
#include "SelectionCheck.h"

#include "Appearance.h"
#include "BrowserRow.h"
#include "BrowserWindow.h"
#include "CheckMath.h"
#include "Palette.h"
#include "ScriptedCheck.h"

#include <QDir>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int measureDelayMs = 160;
constexpr int typingDelayMs = 200;
constexpr int captureHeight = 690;

const QString typedQuery = QStringLiteral("木地板 脚步");

// The mode also names the screenshot, so two entries with the same mode would overwrite each
// other's PNG. The appearance is a reference, so its string must outlive the table.
struct Capture {
    const char *mode;
    const QString &appearance;
    int width;
    bool searchFocused;
};

const Capture captures[] = {
    {"light-focused", lightAppearanceName, 1160, false}, {"light-search", lightAppearanceName, 1160, true},
    {"dark-focused", darkAppearanceName, 1160, false},   {"dark-search", darkAppearanceName, 1160, true},
    {"dark-compact", darkAppearanceName, 420, false},
};
// Five entries, so indexes 0 to 4 are captures and capture(5) moves on to the typing step.
constexpr int captureCount = int(std::size(captures));

} // namespace

void SelectionCheck::start(BrowserWindow &browser, const QString &reportPath)
{
    auto *check = new SelectionCheck(browser, reportPath);
    check->begin();
}

SelectionCheck::SelectionCheck(BrowserWindow &browser, const QString &reportPath)
    : QObject(&browser), m_browser(&browser), m_reportPath(reportPath)
{
}

void SelectionCheck::begin()
{
    BrowserWindow &browser = *m_browser;
    m_directory = ScriptedCheck::directoryOf(m_reportPath);

    browser.setQuery(QStringLiteral("Whoosh"));
    // Without a match there is no row to measure, so the run ends before any screenshot or report.
    if (browser.visibleSounds().isEmpty()) {
        ScriptedCheck::terminate();
        return;
    }

    // Marked in memory only: the row then shows its star, which is measured too.
    browser.markFavoriteInMemory(browser.visibleSounds().constFirst().id);
    browser.selectRow(0);
    // measure compares against this id to tell whether the selection survived the changes of look,
    // size and focus.
    if (browser.selected())
        m_selectedId = browser.selected()->id;
    capture(0);
}

void SelectionCheck::capture(int index)
{
    if (!m_browser)
        return;
    BrowserWindow &browser = *m_browser;
    if (index >= captureCount) {
        typeQuery();
        return;
    }
    const Capture &setup = captures[index];
    Appearance::shared().setApplicationOverride(setup.appearance);
    ScriptedCheck::resizeContent(browser.window(), browser.content(), QSize(setup.width, captureHeight));
    browser.layOut();
    if (setup.searchFocused)
        browser.focusSearch(true);
    else
        browser.focusResults();
    // With this as context object, the pending call is dropped if the check is destroyed along
    // with the window first.
    QTimer::singleShot(measureDelayMs, this, [this, index] { measure(index); });
}

void SelectionCheck::measure(int index)
{
    if (!m_browser)
        return;
    BrowserWindow &browser = *m_browser;
    const Capture &setup = captures[index];
    QWidget *content = browser.content();

    // The first settle delivers pending layout so the columns are fitted to the current width; the
    // second delivers layout requests the fitting may have posted, before the screenshot is taken.
    ScriptedCheck::settle(content);
    browser.fitColumns();
    ScriptedCheck::settle(content);
    ScriptedCheck::writeScreenshot(content, QDir(m_directory).filePath(QString::fromLatin1(setup.mode) + ".png"));

    // Colours resolve for the look the content is drawn in.
    const InterfaceTheme theme = themeFor(content);
    const std::optional<BrowserRow> row = browser.resultRow(0);
    const bool emphasized = row && row->emphasized;
    // The text is measured against the fill that matches the row's state; a missing row counts as
    // not emphasized and leaves the ratios empty.
    const QColor fill = (emphasized ? Palette::selectedFill : Palette::unfocusedFill).resolve(theme);
    QJsonArray ratios;
    if (row) {
        for (const BrowserCell &cell : row->cells())
            ratios.append(CheckMath::contrast(cell.resolvedTextColor(theme), fill));
    }
    const std::optional<Sound> &selected = browser.selected();
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;

    QJsonObject result;
    result.insert("mode", QString::fromLatin1(setup.mode));
    result.insert("width", double(content ? content->width() : 0));
    result.insert("resultEmphasized", emphasized);
    result.insert("selectionPreserved", row.has_value() && row->selected() && selectedId == m_selectedId);
    result.insert("resultTextRatios", ratios);
    result.insert("layerUnderText", row.has_value());

    const BrowserWindow::SearchSelection search = browser.searchSelection();
    const QColor &foreground = search.text;
    const QColor &background = search.fill;
    // An invalid colour on either side gives a ratio of 0.0 and makes searchUsesPalette false
    // without comparing.
    const bool bothColors = foreground.isValid() && background.isValid();
    result.insert("searchSelectedCharacters", qint64(search.characters));
    result.insert("searchRatio", bothColors ? CheckMath::contrast(foreground, background) : 0.0);
    result.insert("searchUsesPalette", bothColors
                                           && foreground == Palette::searchSelectionText.resolve(theme)
                                           && background == Palette::searchSelectionFill.resolve(theme));
    m_appearances.append(result);

    capture(index + 1);
}

void SelectionCheck::typeQuery()
{
    m_browser->commitTyping(typedQuery);
    QTimer::singleShot(typingDelayMs, this, [this] { finish(); });
}

void SelectionCheck::finish()
{
    if (!m_browser)
        return;
    BrowserWindow &browser = *m_browser;
    QJsonObject report;
    report.insert("appearances", m_appearances);
    // The query must have arrived unchanged and must leave exactly one sound; two matches give
    // false.
    report.insert("typedSearchWorks",
                  browser.query() == typedQuery && browser.visibleSounds().size() == 1);
    ScriptedCheck::writeReport(m_reportPath, report);
    ScriptedCheck::terminate();
}
