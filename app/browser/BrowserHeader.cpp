#include "BrowserHeader.h"

#include "Appearance.h"
#include "Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

BrowserHeader::BrowserHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A click on a title sorts the list by that column (SortController).
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize BrowserHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(28);
    return size;
}

void BrowserHeader::paintEvent(QPaintEvent *event)
{
    // The area right of the last column belongs to the header too.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Palette::paper.resolve(themeFor(this)));
    painter.end();
    QHeaderView::paintEvent(event);
}

void BrowserHeader::setOrderCarrier(int logicalIndex)
{
    m_orderCarrier = logicalIndex;
    viewport()->update();
}

QString BrowserHeader::orderMark(int logicalIndex) const
{
    if (!isSortIndicatorShown() || !model())
        return {};
    const int sorted = sortIndicatorSection();
    const QString arrow = sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("▲") : QStringLiteral("▼");
    if (logicalIndex == sorted)
        return QLatin1Char(' ') + arrow;
    if (logicalIndex == m_orderCarrier && isSectionHidden(sorted)) {
        const QString title = model()->headerData(sorted, orientation(), Qt::DisplayRole).toString();
        return QStringLiteral("按") + title + QLatin1Char(' ') + arrow;
    }
    return {};
}

void BrowserHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const InterfaceTheme theme = themeFor(this);
    const QRectF f(rect);
    painter->save();
    painter->fillRect(f, Palette::paper.resolve(theme));
    const QString title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    const QFont font = Fonts::system(11, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    const qreal y = f.center().y() - metrics.height() / 2;
    // The order is drawn whole and the title gives way to it: after the title on the sorted
    // column (up ascending, down descending), at the trailing end on the carrier.
    const QString mark = orderMark(logicalIndex);
    const bool ownColumn = logicalIndex == sortIndicatorSection();
    const qreal markWidth = mark.isEmpty() ? 0 : metrics.horizontalAdvance(mark);
    // On the carrier the mark keeps a gap from the title and the column's trailing inset.
    const qreal markRoom = mark.isEmpty() ? 0 : ownColumn ? markWidth : markWidth + 12 + 7;
    const qreal room = std::max<qreal>(0, f.width() - 7 - markRoom);
    const QString shown = metrics.elidedText(title, Qt::ElideRight, room);
    painter->setPen(Palette::secondary.resolve(theme));
    painter->drawText(QRectF(f.left() + 7, y, room, metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (!mark.isEmpty()) {
        const qreal left = ownColumn ? f.left() + 7 + metrics.horizontalAdvance(shown) : f.right() + 1 - 7 - markWidth;
        painter->setPen(Palette::accent.resolve(theme));
        painter->drawText(QRectF(left, y, markWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          mark);
    }
    painter->fillRect(QRectF(f.left(), f.top(), f.width(), 0.5), Palette::border.resolve(theme));
    painter->restore();
}
