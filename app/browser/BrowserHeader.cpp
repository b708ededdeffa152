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
    painter->setPen(Palette::secondary.resolve(theme));
    const qreal y = f.center().y() - metrics.height() / 2;
    // The column the list is sorted by carries an arrow after its title: up ascending, down descending.
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    const QString arrow = sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
    const qreal arrowWidth = sorted ? metrics.horizontalAdvance(arrow) : 0;
    const qreal room = std::max<qreal>(0, f.width() - 7 - arrowWidth);
    const QString shown = metrics.elidedText(title, Qt::ElideRight, room);
    painter->drawText(QRectF(f.left() + 7, y, room, metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (sorted) {
        painter->setPen(Palette::accent.resolve(theme));
        painter->drawText(QRectF(f.left() + 7 + metrics.horizontalAdvance(shown), y, arrowWidth, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, arrow);
    }
    painter->fillRect(QRectF(f.left(), f.top(), f.width(), 0.5), Palette::border.resolve(theme));
    painter->restore();
}
