/*
 * Drives the window through a chain of timed steps and collects measurements on the way. capture()
 * arranges one situation and, after a delay, measure() records it and calls capture() with the
 * next index. Past the last situation typeQuery() enters text, and finish() writes the report
 * after another delay. The steps share m_appearances, which grows by one object per situation, and
 * m_selectedId, which is fixed at the start.
 */
#include "SelectionCheck.h"

#include "Appearance.h"
#include "BramvaultSearchField.h"
#include "BrowserRow.h"
#include "BrowserTable.h"
#include "CheckMath.h"
#include "Controller.h"
#include "Palette.h"
#include "ResultsModel.h"
#include "ScriptedCheck.h"
#include "Surface.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QTimer>

namespace {

// The delays return control to the event loop, so pending layout, focus and paint events are
// handled before anything is read.
constexpr int measureDelayMs = 160;
constexpr int typingDelayMs = 200;
constexpr int captureHeight = 690;

const QString typedQuery = QStringLiteral("木地板 脚步");

// One situation to show. The appearance is held by reference, so the named string must outlive the
// array.
struct Capture {
    const char *mode;
    const QString &appearance;
    int width;
    bool searchFocused;
};

// Each mode also names its screenshot, as in dark-compact.png, so two entries with the same mode
// would overwrite each other's image.
const Capture captures[] = {
    {"light-focused", lightAppearanceName, 1160, false}, {"light-search", lightAppearanceName, 1160, true},
    {"dark-focused", darkAppearanceName, 1160, false},   {"dark-search", darkAppearanceName, 1160, true},
    {"dark-compact", darkAppearanceName, 420, false},
};
constexpr int captureCount = int(std::size(captures));

} // namespace

void SelectionCheck::start(Controller &controller)
{
    // The controller is the parent and deletes the check, so nothing is kept or freed here.
    auto *check = new SelectionCheck(controller);
    check->begin();
}

SelectionCheck::SelectionCheck(Controller &controller) : QObject(&controller), m_controller(&controller)
{
}

void SelectionCheck::begin()
{
    Controller &controller = *m_controller;
    m_reportPath = ScriptedCheck::lastArgumentPath(controller.arguments());
    m_directory = ScriptedCheck::directoryOf(m_reportPath);

    controller.search()->setText(QStringLiteral("Whoosh"));
    controller.refresh();
    // Without a match there is no row to measure, and the application ends without a report.
    if (controller.filtered().isEmpty()) {
        ScriptedCheck::terminate();
        return;
    }

    // Marked in memory only: the row then shows its star, which is measured too.
    controller.favoritesInMemory().insert(controller.filtered().constFirst().id);
    controller.resultsModel()->redraw();
    controller.results()->selectRow(0);
    // Kept so that each later measurement can tell whether the same sound is still selected.
    if (controller.selected())
        m_selectedId = controller.selected()->id;
    capture(0);
}

void SelectionCheck::capture(int index)
{
    // The pointer turns null once the controller is destroyed; a delayed step then stops the
    // chain.
    if (!m_controller)
        return;
    Controller &controller = *m_controller;
    // Index 5 follows the five captures, numbered 0 to 4, and moves on to the typing step.
    if (index >= captureCount) {
        typeQuery();
        return;
    }
    const Capture &setup = captures[index];
    Appearance::shared().setApplicationOverride(setup.appearance);
    ScriptedCheck::resizeContent(controller.window(), controller.contentView(), QSize(setup.width, captureHeight));
    controller.updateWindowLayout();
    if (setup.searchFocused) {
        // Focus decides what is measured: with the field focused its text is selected, otherwise
        // the list holds the focus.
        controller.search()->setFocus(Qt::OtherFocusReason);
        controller.search()->selectAll();
    } else {
        controller.results()->setFocus(Qt::OtherFocusReason);
    }
    // With this as context, the timer is dropped if the check is destroyed first.
    QTimer::singleShot(measureDelayMs, this, [this, index] { measure(index); });
}

void SelectionCheck::measure(int index)
{
    if (!m_controller)
        return;
    Controller &controller = *m_controller;
    const Capture &setup = captures[index];
    QWidget *content = controller.contentView();

    // The columns are fitted to a settled width, and the second settling applies the new column
    // sizes before the picture is taken.
    ScriptedCheck::settle(content);
    controller.fitColumns();
    ScriptedCheck::settle(content);
    ScriptedCheck::writeScreenshot(content, QDir(m_directory).filePath(QString::fromLatin1(setup.mode) + ".png"));

    // Colours resolve for the look the content is drawn in.
    const InterfaceTheme theme = themeFor(content);
    const std::optional<BrowserRow> row = controller.results()->rowView(0);
    const bool emphasized = row && row->emphasized;
    // The text is compared with the fill that matches the row's state, since a selected row has
    // another fill when it is not emphasized.
    const QColor fill = (emphasized ? Palette::selectedFill : Palette::unfocusedFill).resolve(theme);
    QJsonArray ratios;
    if (row) {
        for (const BrowserCell &cell : row->cells())
            ratios.append(CheckMath::contrast(cell.resolvedTextColor(theme), fill));
    }
    const std::optional<Sound> &selected = controller.selected();
    const std::optional<QString> selectedId = selected ? std::optional<QString>(selected->id) : std::nullopt;

    QJsonObject result;
    result.insert("mode", QString::fromLatin1(setup.mode));
    result.insert("width", double(content ? content->width() : 0));
    result.insert("resultEmphasized", emphasized);
    // Two missing ids would also compare equal, so the row must exist and be selected as well.
    result.insert("selectionPreserved", row.has_value() && row->selected() && selectedId == m_selectedId);
    result.insert("resultTextRatios", ratios);
    result.insert("layerUnderText", row.has_value());

    // A line edit is its own field editor; it edits while it holds its window's focus.
    BramvaultSearchField *search = controller.search();
    const bool editing = search->isEditing();
    // Outside editing both colours stay invalid, which makes the ratio 0.0 and searchUsesPalette
    // false. The active colour group is read whatever state the window is in.
    const QColor foreground = editing ? search->palette().color(QPalette::Active, QPalette::HighlightedText) : QColor();
    const QColor background = editing ? search->palette().color(QPalette::Active, QPalette::Highlight) : QColor();
    const bool bothColors = foreground.isValid() && background.isValid();
    result.insert("searchSelectedCharacters", qint64(editing ? search->selectedText().size() : 0));
    result.insert("searchRatio", bothColors ? CheckMath::contrast(foreground, background) : 0.0);
    result.insert("searchUsesPalette", bothColors
                                           && foreground == Palette::searchSelectionText.resolve(theme)
                                           && background == Palette::searchSelectionFill.resolve(theme));
    m_appearances.append(result);

    capture(index + 1);
}

// Called directly from capture(), which has just checked the controller pointer.
void SelectionCheck::typeQuery()
{
    Controller &controller = *m_controller;
    BramvaultSearchField *search = controller.search();
    search->setFocus(Qt::OtherFocusReason);
    // The committed text replaces the selection, so the old query must be fully selected or the
    // new one would be added to it.
    search->selectAll();
    // Committed text from an input method is how Chinese is typed; the field treats it as an edit.
    QInputMethodEvent typing;
    typing.setCommitString(typedQuery);
    // sendEvent() delivers before it returns, so the event may live on the stack.
    QCoreApplication::sendEvent(search, &typing);
    QTimer::singleShot(typingDelayMs, this, [this] { finish(); });
}

void SelectionCheck::finish()
{
    if (!m_controller)
        return;
    Controller &controller = *m_controller;
    QJsonObject report;
    report.insert("appearances", m_appearances);
    // Both must hold: the field contains exactly the typed text, and the list has shrunk to
    // exactly one sound. Two matches would report false.
    report.insert("typedSearchWorks",
                  controller.search()->text() == typedQuery && controller.filtered().size() == 1);
    ScriptedCheck::writeReport(m_reportPath, report);
    ScriptedCheck::terminate();
}
