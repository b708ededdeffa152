/*
 * Elides the label's full text to the current contents width at each repaint and draws it on one
 * line, leaving the stored text untouched.
 */
#include "TruncatingLabel.h"

#include <QPainter>
#include <QStyle>

TruncatingLabel::TruncatingLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    // Ignored lets a layout make the label narrower or wider than sizeHint(); Fixed keeps its
    // height at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize TruncatingLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

QSize TruncatingLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
}

void TruncatingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), m_mode, area.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
