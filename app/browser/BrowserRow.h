#pragma once

#include "BrowserCell.h"

#include <QList>
#include <QRectF>

class QPainter;

// One laid-out row of a browser table: its state and its cells. The row draws the hover and
// selection shapes behind the cells; its cells are restyled whenever its selection changes.
class BrowserRow {
public:
    int row = -1;
    bool hovered = false;
    bool emphasized = false;   // the table has keyboard focus

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    void setEmphasized(bool emphasized) { this->emphasized = emphasized; }
    const QList<BrowserCell> &cells() const { return m_cells; }
    // Adds a cell, styled for the row's current selection.
    void addCell(BrowserCell cell);

    // The rounded shape of hover and selection: the row inset 4 horizontally and 2 vertically.
    static QRectF shape(const QRectF &row) { return row.adjusted(4, 2, -4, -2); }
    // The selection's fill and outline for the current emphasis.
    PaletteColor selectionFill() const { return emphasized ? Palette::selectedFill : Palette::unfocusedFill; }
    PaletteColor selectionOutline() const { return emphasized ? Palette::selectedOutline : Palette::unfocusedOutline; }
    // Draws hover or selection for a row occupying `row`.
    void paintBackground(QPainter &painter, const QRectF &row, InterfaceTheme theme) const;

private:
    bool m_selected = false;
    QList<BrowserCell> m_cells;
};
