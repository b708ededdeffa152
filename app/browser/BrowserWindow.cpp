/*
 * Gives callers one object through which to drive the browser and ask about its condition. Each
 * call reaches through the Controller to the part that holds the answer: the state for query and
 * selection, the models for rows, the layout for views, the playback controller for sound. Nothing
 * is cached here, so answers reflect those parts at the moment of the call. Input can enter at two
 * levels: directly into the state, or through the search field as an edit.
 */
#include "BrowserWindow.h"

#include "ActionButton.h"
#include "AudioPlayer.h"
#include "AppearanceController.h"
#include "BramvaultSearchField.h"
#include "BrowserLayout.h"
#include "BrowserState.h"
#include "BrowserTable.h"
#include "Controller.h"
#include "ItemActions.h"
#include "LibraryPanel.h"
#include "PlaybackController.h"
#include "ResultsController.h"
#include "ResultsModel.h"
#include "SearchController.h"
#include "SectionsModel.h"
#include "Surface.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>

// Being a QObject child of the controller ties this object's lifetime to it.
BrowserWindow::BrowserWindow(Controller &controller) : QObject(&controller), m_controller(controller)
{
    connect(&m_controller.playback(), &PlaybackController::overviewFinished, this,
            &BrowserWindow::overviewFinished);
}

AudioLibrary &BrowserWindow::library() const
{
    return m_controller.library();
}

QWidget *BrowserWindow::window() const
{
    // Null until the layout has built the window, and null again once that widget is destroyed,
    // because the record holds it in a QPointer.
    return m_controller.layout().views().window;
}

QWidget *BrowserWindow::content() const
{
    return m_controller.layout().views().content;
}

// The state's result decides the path: refresh is called from here only when setQuery returns
// false.
void BrowserWindow::setQuery(const QString &query)
{
    // Listed anew even when the query is the one already set.
    if (!m_controller.state().setQuery(query))
        m_controller.search().refresh();
}

// Goes through the field rather than the state. Inserting over a full selection replaces the old
// text instead of adding to it.
void BrowserWindow::type(const QString &query)
{
    BramvaultSearchField *search = m_controller.layout().views().search;
    search->setFocus();
    search->selectAll();
    search->insert(query);
}

void BrowserWindow::commitTyping(const QString &query)
{
    BramvaultSearchField *search = m_controller.layout().views().search;
    search->setFocus(Qt::OtherFocusReason);
    search->selectAll();
    // Committed text from an input method is how Chinese is typed; the field treats it as an edit.
    QInputMethodEvent typing;
    typing.setCommitString(query);
    // sendEvent delivers before it returns, so the event can live on the stack and the field has
    // handled the text by the time this method ends.
    QCoreApplication::sendEvent(search, &typing);
}

QString BrowserWindow::query() const
{
    return m_controller.state().query();
}

void BrowserWindow::chooseSection(const QString &name)
{
    // An unknown name counts as the first section; the sidebar and the pop-up follow the state.
    const QStringList names = m_controller.sectionsModel().names();
    // For names A, B and C, asking for X gives index -1, which is raised to 0 and picks A. With no
    // names at all, value() yields an empty string instead of reading out of range.
    m_controller.state().setSection(names.value(std::max(0, int(names.indexOf(name)))));
}

void BrowserWindow::chooseSource(const QString &name)
{
    m_controller.search().chooseSource(name);
}

QList<Sound> BrowserWindow::visibleSounds() const
{
    return m_controller.resultsModel().sounds();
}

// A row outside the model clears the selection, as BrowserTable::selectRow defines.
void BrowserWindow::selectRow(int row)
{
    m_controller.layout().views().results->selectRow(row);
}

std::optional<Sound> BrowserWindow::selected() const
{
    return m_controller.state().current();
}

QMimeData *BrowserWindow::dragItem(int row) const
{
    return m_controller.resultsModel().dragItem(row);
}

// Empty for a row that is hidden or scrolled out of view, so a caller must bring the row into the
// viewport first.
std::optional<BrowserRow> BrowserWindow::resultRow(int row) const
{
    return m_controller.layout().views().results->rowView(row);
}

const QSet<QString> &BrowserWindow::favorites() const
{
    return m_controller.resultsModel().favorites();
}

// The model changes first and the count is updated after it; both steps are needed, as they belong
// to different parts.
void BrowserWindow::markFavoriteInMemory(const QString &id)
{
    m_controller.resultsModel().setFavorite(id, true);
    m_controller.search().updateFavoriteCount();
}

void BrowserWindow::pressPlay()
{
    m_controller.playback().playSelection();
}

AudioPlayer *BrowserWindow::player() const
{
    return m_controller.playback().player();
}

// Ownership passes on to the playback controller; the caller reaches the player through player()
// from then on.
void BrowserWindow::adoptPlayer(std::unique_ptr<AudioPlayer> player)
{
    m_controller.playback().adoptPlayer(std::move(player));
}

void BrowserWindow::showOverview(std::vector<float> peaks, double duration)
{
    m_controller.playback().showOverview(std::move(peaks), duration);
}

// Once the table is its window's focus widget, its selection is drawn emphasized.
void BrowserWindow::focusResults()
{
    m_controller.layout().views().results->setFocus(Qt::OtherFocusReason);
}

void BrowserWindow::focusSearch(bool selectAll)
{
    BramvaultSearchField *search = m_controller.layout().views().search;
    search->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        search->selectAll();
}

// Applies the width rules on demand, columns included, so fitColumns need not be called
// afterwards.
void BrowserWindow::layOut()
{
    m_controller.layout().updateWindowLayout();
}

void BrowserWindow::fitColumns()
{
    m_controller.layout().fitColumns();
}

bool BrowserWindow::compact() const
{
    return m_controller.layout().compact();
}

bool BrowserWindow::narrow() const
{
    return m_controller.layout().narrow();
}

bool BrowserWindow::sidebarVisible() const
{
    const QWidget *sidebar = m_controller.layout().views().sidebarView;
    // isHidden reports the widget's own hidden flag, whereas isVisible would also be false
    // whenever the window itself is not on screen.
    return sidebar && !sidebar->isHidden();
}

bool BrowserWindow::sectionPickerVisible() const
{
    const QWidget *picker = m_controller.layout().views().sectionPicker;
    return picker && !picker->isHidden();
}

// Zero when there is no results table yet.
int BrowserWindow::listHeight() const
{
    const BrowserTable *results = m_controller.layout().views().results;
    return results ? results->height() : 0;
}

// Adds up the visible columns and compares them with the viewport. Before the controls exist the
// answer is false.
bool BrowserWindow::listFits() const
{
    const BrowserTable *results = m_controller.layout().views().results;
    if (!results)
        return false;
    const QHeaderView *header = results->horizontalHeader();
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (!results->isColumnHidden(column))
            columns += header->sectionSize(column) + BrowserLayout::intercellSpacing;
    }
    // Columns may exceed the viewport by up to 2 pixels and still count as fitting: widths of 300,
    // 144 and 60 make 504, which passes with a viewport of 502 but not 501.
    const int available = results->viewport()->width() + 2;
    return available >= columns;
}

std::optional<InterfaceTheme> BrowserWindow::appliedTheme() const
{
    return m_controller.appearance().appliedTheme();
}

BrowserWindow::SearchSelection BrowserWindow::searchSelection() const
{
    // A line edit is its own field editor; it edits while it holds its window's focus.
    const BramvaultSearchField *search = m_controller.layout().views().search;
    SearchSelection selection;
    selection.editing = search->isEditing();
    // While the field is not being edited, the remaining members keep their initial values. The
    // colours come from the palette's active group, whether or not the window is active.
    if (selection.editing) {
        selection.characters = search->selectedText().size();
        selection.text = search->palette().color(QPalette::Active, QPalette::HighlightedText);
        selection.fill = search->palette().color(QPalette::Active, QPalette::Highlight);
    }
    return selection;
}

void BrowserWindow::copySelectedPath()
{
    // No row or path is passed along, so the actions object determines what is copied.
    m_controller.actions().copyPath();
}

QString BrowserWindow::hint() const
{
    return m_controller.layout().views().hint->text();
}

void BrowserWindow::openLibraryPanel()
{
    m_controller.openLibraryPanel();
}

LibraryPanel *BrowserWindow::libraryPanel() const
{
    return m_controller.libraryPanel();
}
