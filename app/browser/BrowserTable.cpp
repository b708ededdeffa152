/*
 * Handles a table's selection, hover, emphasis and dragging, and assembles a BrowserRow on request
 * from the model and the table's current state. The hovered row is the table's own state, changed
 * through setHoveredRow; selection stays in the selection model and emphasis is worked out from
 * focus each time it is asked for. Changes to hover or focus therefore have to request a repaint
 * themselves.
 */
#include "BrowserTable.h"

#include "BrowserDelegate.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

BrowserTable::BrowserTable(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new BrowserDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer.
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The style would paint a highlight band behind each selected row; the rows draw their own.
    QPalette colors = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colors.setColor(group, QPalette::Highlight, Qt::transparent);
    setPalette(colors);
}

int BrowserTable::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void BrowserTable::selectRow(int row)
{
    if (!selectionModel() || !model())
        return;
    // A row past the end clears the selection just as -1 does: with 5 rows, 5 is already out of
    // range.
    if (row < 0 || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    // Moves the current index along with the selection, so keyboard navigation continues from this
    // row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool BrowserTable::isEmphasized() const
{
    // A window remembers its focus widget while it is inactive, so this can stay true when another
    // window is in front.
    return window() && window()->focusWidget() == this;
}

QRect BrowserTable::rowRect(int row) const
{
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

std::optional<BrowserRow> BrowserTable::rowView(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount() || isRowHidden(row))
        return std::nullopt;
    // A partly visible row still counts; one scrolled fully out of the viewport yields nothing.
    if (!rowRect(row).intersects(viewport()->rect()))
        return std::nullopt;
    BrowserRow view;
    view.row = row;
    view.hovered = row == m_hoveredRow;
    view.setEmphasized(isEmphasized());
    // Set before the cells are added, so that addCell styles each one for the right state straight
    // away.
    view.setSelected(selectionModel() && selectionModel()->isRowSelected(row, QModelIndex()));
    for (int column = 0; column < model()->columnCount(); ++column) {
        if (!isColumnHidden(column))
            view.addCell(BrowserCell::fromIndex(model()->index(row, column)));
    }
    return view;
}

QItemSelectionModel::SelectionFlags BrowserTable::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Here a click on empty space or on the selected row changes nothing, and modifier keys are
    // ignored, so a Ctrl-click cannot deselect the last row.
    if (!m_allowsEmptySelection) {
        // The section list always keeps one row.
        if (!index.isValid())
            return QItemSelectionModel::NoUpdate;
        if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent()))
            return QItemSelectionModel::NoUpdate;
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
}

void BrowserTable::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    // Only the two affected rows are redrawn: moving from row 3 to row 5 updates 3 and 5, and -1
    // on either side is skipped.
    if (old >= 0)
        viewport()->update(rowRect(old));
    if (row >= 0)
        viewport()->update(rowRect(row));
}

// Below the last row rowAt gives -1, which clears the hover.
void BrowserTable::mouseMoveEvent(QMouseEvent *event)
{
    // Hover shows only while the window is the active one.
    setHoveredRow(window()->isActiveWindow() ? rowAt(int(event->position().y())) : -1);
    QTableView::mouseMoveEvent(event);
}

void BrowserTable::leaveEvent(QEvent *event)
{
    setHoveredRow(-1);
    QTableView::leaveEvent(event);
}

bool BrowserTable::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        setHoveredRow(-1);
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        emit viewportResized();
    return handled;
}

void BrowserTable::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Focus alters the selection's colours without any change in the model, so the redraw is
    // requested here.
    viewport()->update();
}

void BrowserTable::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void BrowserTable::startDrag(Qt::DropActions supportedActions)
{
    // One row, its file, copied: the default drag pixmap of a whole row is not useful here.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty() || !model())
        return;
    // One index stands for the whole row; passing every selected index would include one per
    // column.
    QMimeData *data = model()->mimeData({rows.constFirst()});
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // When copying is supported it is the only action offered, so a target cannot ask for a move.
    // The result of exec is ignored, and no row is removed after the drop.
    drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions, Qt::CopyAction);
}
