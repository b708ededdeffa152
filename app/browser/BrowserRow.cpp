/*
 * Keeps the cells' styling in step with the row's selection and paints the shape behind them.
 * Selection may be set before or after cells are added, since both paths restyle.
 */
#include "BrowserRow.h"

#include <QPainter>
#include <QPainterPath>

void BrowserRow::setSelected(bool selected)
{
    m_selected = selected;
    for (BrowserCell &cell : m_cells)
        cell.styleForSelection(selected);
}

void BrowserRow::addCell(BrowserCell cell)
{
    cell.styleForSelection(m_selected);
    m_cells.append(std::move(cell));
}

void BrowserRow::paintBackground(QPainter &painter, const QRectF &row, InterfaceTheme theme) const
{
    // Selection wins over hover when both hold.
    if (!m_selected && !hovered)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(shape(row), 8, 8);
    if (m_selected) {
        painter.fillPath(path, selectionFill().resolve(theme));
        // Stroke inside the shape so the 1-pixel outline stays crisp.
        QPainterPath outline;
        // A 400 by 30 row gives a shape from (4, 2) to (396, 28) and an outline from (4.5, 2.5) to
        // (395.5, 27.5).
        outline.addRoundedRect(shape(row).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        painter.setPen(QPen(selectionOutline().resolve(theme), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    } else {
        painter.fillPath(path, Palette::hover.resolve(theme));
    }
    painter.restore();
}
