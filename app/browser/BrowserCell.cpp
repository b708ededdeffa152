/*
 * Turns a model index into the content of one table cell and draws it. The order is fromIndex(),
 * then styleForSelection(), then paint(): the first copies the roles, the second picks colours for
 * the kind and selection state, and the third lays out and draws. The colours stay
 * theme-independent PaletteColor values until paint() resolves them for the theme it is given. The
 * kind decides which strings and colours are used at all.
 */
#include "BrowserCell.h"

#include "Appearance.h"
#include "Fonts.h"
#include "Symbols.h"

#include <QFontMetrics>
#include <QModelIndex>
#include <QPainter>

BrowserCell BrowserCell::fromIndex(const QModelIndex &index)
{
    BrowserCell cell;
    if (!index.isValid())
        return cell;
    // A missing value converts to 0, which is Kind::section, so the model has to serve kindRole
    // for cells of the other kinds.
    cell.kind = Kind(index.data(kindRole).toInt());
    cell.text = index.data(Qt::DisplayRole).toString();
    cell.detail = index.data(detailRole).toString();
    cell.count = index.data(countRole).toString();
    cell.symbol = index.data(symbolRole).toString();
    cell.toolTip = index.data(Qt::ToolTipRole).toString();
    cell.horizontalMargin = cell.kind == Kind::section ? 9 : 6;
    return cell;
}

// Sets just the colours paint() reads for the kind: a star or text cell draws no detail or symbol,
// so those two colours are left as they were.
void BrowserCell::styleForSelection(bool selected)
{
    switch (kind) {
    case Kind::section:
        textColor = selected ? Palette::selectedTitle : Appearance::label;
        detailColor = selected ? Palette::selectedDetail : Palette::secondary;
        symbolTint = selected ? Palette::selectedSymbol : Palette::accent;
        break;
    case Kind::star:
        textColor = selected ? Palette::selectedFavorite : Palette::favorite;
        break;
    case Kind::name:
        textColor = selected ? Palette::selectedTitle : Appearance::label;
        detailColor = selected ? Palette::selectedDetail : Palette::secondary;
        break;
    case Kind::text:
        textColor = selected ? Palette::selectedDetail : Palette::secondary;
        break;
    }
}

namespace {
void drawLine(QPainter &painter, const QRectF &area, const QString &text, const QFont &font, const QColor &color,
              Qt::TextElideMode elide, Qt::Alignment alignment)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, elide, area.width());
    painter.drawText(area, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}
} // namespace

void BrowserCell::paint(QPainter &painter, const QRect &cell, InterfaceTheme theme, qreal devicePixelRatio) const
{
    const QRectF area = QRectF(cell).adjusted(horizontalMargin, 0, -horizontalMargin, 0);
    // With a margin of 6, a column 12 wide or less has no room left. Returning before save() keeps
    // the painter's state stack balanced.
    if (area.width() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    switch (kind) {
    case Kind::section: {
        // symbol (17 wide) · 7 · name · spacer · count
        const QPixmap image = Symbols::pixmap(symbol, symbolTint.resolve(theme), Symbols::pixelSizeForPoints(13),
                                              devicePixelRatio);
        const qreal symbolWidth = 17;
        // Without an image the 17-wide slot stays empty, so names still line up between rows.
        if (!image.isNull()) {
            // The size is in logical units: an image 26 pixels wide at ratio 2 counts as 13 and
            // starts (17 - 13) / 2 = 2 from the left.
            const QSizeF size = image.deviceIndependentSize();
            painter.drawPixmap(QPointF(area.left() + (symbolWidth - size.width()) / 2,
                                       area.center().y() - size.height() / 2), image);
        }
        const QFont countFont = Fonts::monospacedDigits(11, QFont::Medium);
        const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        // The count is placed first at its full width and the name gets what remains. In a cell
        // 180 wide with margin 9 and a count 20 wide, the count starts at 151, the name at 9 + 17
        // + 7 = 33, and the name is 151 - 7 - 33 = 111 wide.
        const QRectF countArea(area.right() - countWidth, area.top(), countWidth, area.height());
        drawLine(painter, countArea, count, countFont, detailColor.resolve(theme), Qt::ElideNone, Qt::AlignRight);
        const QRectF nameArea(area.left() + symbolWidth + 7, area.top(),
                              countArea.left() - 7 - (area.left() + symbolWidth + 7), area.height());
        drawLine(painter, nameArea, text, Fonts::system(13, QFont::Medium), textColor.resolve(theme),
                 Qt::ElideMiddle, Qt::AlignLeft);
        break;
    }
    case Kind::star:
        drawLine(painter, area, text, Fonts::system(13), textColor.resolve(theme), Qt::ElideNone, Qt::AlignHCenter);
        break;
    case Kind::name: {
        const QFont nameFont = Fonts::system(13, QFont::Medium);
        if (detail.isEmpty()) {
            drawLine(painter, area, text, nameFont, textColor.resolve(theme), Qt::ElideMiddle, Qt::AlignLeft);
            break;
        }
        // Two lines, 3 apart, centred together.
        const QFont detailFont = Fonts::system(11);
        const qreal nameHeight = QFontMetricsF(nameFont).height();
        const qreal detailHeight = QFontMetricsF(detailFont).height();
        // For a row 47 high with lines of 16 and 13, the block is 32 high: the name starts at 23.5
        // - 16 = 7.5 and the detail at 7.5 + 16 + 3 = 26.5.
        const qreal top = area.center().y() - (nameHeight + 3 + detailHeight) / 2;
        drawLine(painter, QRectF(area.left(), top, area.width(), nameHeight), text, nameFont,
                 textColor.resolve(theme), Qt::ElideMiddle, Qt::AlignLeft);
        drawLine(painter, QRectF(area.left(), top + nameHeight + 3, area.width(), detailHeight), detail, detailFont,
                 detailColor.resolve(theme), Qt::ElideRight, Qt::AlignLeft);
        break;
    }
    case Kind::text:
        drawLine(painter, area, text, Fonts::system(13), textColor.resolve(theme), Qt::ElideMiddle, Qt::AlignLeft);
        break;
    }
    painter.restore();
}
