#include "BrowserHeader.h"

#include "Appearance.h"
#include "Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

BrowserHeader::BrowserHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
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
    painter->drawText(QRectF(f.left() + 7, y, std::max<qreal>(0, f.width() - 7), metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(title, Qt::ElideRight, std::max<qreal>(0, f.width() - 7)));
    painter->fillRect(QRectF(f.left(), f.top(), f.width(), 0.5), Palette::border.resolve(theme));
    painter->restore();
}
