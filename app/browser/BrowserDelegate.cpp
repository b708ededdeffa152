/*
 * Draws a table cell in two layers: the row's background, clipped to the cell, then the content
 * built fresh from the model index.
 */
#include "BrowserDelegate.h"

#include "Appearance.h"
#include "BrowserTable.h"

#include <QPainter>

void BrowserDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Hover, emphasis and row geometry come from the table, so nothing is drawn for another kind
    // of widget.
    auto *table = qobject_cast<const BrowserTable *>(option.widget);
    if (!table)
        return;
    const InterfaceTheme theme = themeFor(table);
    BrowserRow row;
    row.row = index.row();
    row.hovered = index.row() == table->hoveredRow();
    row.setEmphasized(table->isEmphasized());
    row.setSelected(option.state.testFlag(QStyle::State_Selected));

    painter->save();
    painter->setClipRect(option.rect);
    row.paintBackground(*painter, table->rowRect(index.row()), theme);
    painter->restore();

    row.addCell(BrowserCell::fromIndex(index));
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    row.cells().constFirst().paint(*painter, option.rect, theme, ratio);
}

QSize BrowserDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Hands back the rectangle it was given, so the hint does not depend on the cell's content.
    return option.rect.size();
}
