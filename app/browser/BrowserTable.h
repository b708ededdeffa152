#pragma once

#include "BrowserRow.h"

#include <QTableView>
#include <optional>

// A browser table: rows drawn by BrowserRow and BrowserCell, hover tracked per row, one
// selected row at a time. Cells are read from the model's roles (BrowserCell::fromIndex).
class BrowserTable : public QTableView {
    Q_OBJECT

public:
    explicit BrowserTable(QWidget *parent = nullptr);

    // Whether a click may leave the table without a selected row.
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }

    // The selected row, or -1.
    int selectedRow() const;
    // Selects `row` alone (or clears the selection for -1).
    void selectRow(int row);

    int hoveredRow() const { return m_hoveredRow; }
    // The table shows its selection emphasized: it is the focus widget of its window.
    bool isEmphasized() const;

    // The row as drawn now, when it is laid out inside the viewport; nothing otherwise.
    std::optional<BrowserRow> rowView(int row) const;
    // The area a row's shapes are drawn in, in viewport coordinates.
    QRect rowRect(int row) const;

signals:
    // The viewport has taken a new size (window resized, scroll bar shown or hidden); sent after
    // the table has laid out its header for it.
    void viewportResized();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void setHoveredRow(int row);

    bool m_allowsEmptySelection = true;
    int m_hoveredRow = -1;
};
