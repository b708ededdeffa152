/*
 * Carries the selection between the results table and the browser state, in both directions.
 * showRows takes the selected sound from the state, refills the model, selects that sound's new
 * row and writes the outcome back; selectionChanged handles selections made outside such a refill.
 */
#include "ResultsController.h"

#include "BrowserState.h"
#include "BrowserTable.h"
#include "ResultsModel.h"

#include <QScrollBar>

ResultsController::ResultsController(BrowserTable *table, ResultsModel *model, BrowserState &state, QObject *parent)
    : QObject(parent), m_table(table), m_model(model), m_state(state)
{
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsController::selectionChanged);
}

void ResultsController::showRows(const QList<Sound> &items, QList<int> rows)
{
    const std::optional<Sound> selected = m_state.current();
    // While the library's list stays the same, the selected sound is found by its position in
    // that list (a bisection); after a change of the list, by its id.
    int keptItem = -1;
    if (selected && items.isSharedWith(m_model->items())) {
        const int selectedRow = m_table->selectedRow();
        const Sound *shown = m_model->sound(selectedRow);
        if (shown && shown->id == selected->id)
            keptItem = m_model->itemOf(selectedRow);
    }
    // Filling the model and selecting a row both fire selectionChanged, which must return early
    // here: otherwise a refill would overwrite the state midway and could emit soundChosen.
    m_refreshing = true;
    m_model->setRows(items, std::move(rows));
    const int row = keptItem >= 0 ? m_model->rowOfItem(keptItem) : selected ? m_model->rowOf(selected->id) : -1;
    if (row >= 0)
        m_table->selectRow(row);
    else
        m_table->selectionModel()->clearSelection();
    m_refreshing = false;
    m_state.setSelection(row >= 0 ? QList<Sound>{*m_model->sound(row)} : QList<Sound>{});
}

void ResultsController::selectionChanged()
{
    if (m_refreshing)
        return;
    const Sound *sound = m_model->sound(m_table->selectedRow());
    // Read before setSelection replaces it; comparing afterwards would never find a different
    // sound.
    const std::optional<Sound> before = m_state.current();
    m_state.setSelection(sound ? QList<Sound>{*sound} : QList<Sound>{});
    // Auto-play may start a sound the user chose.
    if (sound && (!before || sound->id != before->id))
        emit soundChosen();
}

int ResultsController::selectedOffset() const
{
    const int row = m_table->selectedRow();
    return row >= 0 ? m_table->rowViewportPosition(row) : -1;
}

void ResultsController::placeSelected(int offset)
{
    const int row = m_table->selectedRow();
    if (row < 0)
        return;
    // With rows 24 high, row 10 and offset 48, the bar goes to 240 - 48 = 192. This counts on
    // equal row heights and a bar that counts pixels. A negative offset, as for a row starting
    // above the view, centres instead.
    if (offset >= 0 && offset < m_table->viewport()->height())
        m_table->verticalScrollBar()->setValue(m_table->rowHeight(0) * row - offset);
    else
        m_table->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtCenter);
}
