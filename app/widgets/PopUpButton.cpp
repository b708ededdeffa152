#include "PopUpButton.h"

#include "Appearance.h"

#include <QPainter>
#include <QPainterPath>

void PopUpButton::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Palette::secondary.resolve(themeFor(this));
    painter.setPen(QPen(isEnabled() ? color : color.lighter(150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(width() - 14.5, height() / 2.0);
    // Up and down chevrons, as pop-up buttons show them.
    QPainterPath path;
    path.moveTo(centre + QPointF(-3.2, -1.6));
    path.lineTo(centre + QPointF(0, -4.6));
    path.lineTo(centre + QPointF(3.2, -1.6));
    path.moveTo(centre + QPointF(-3.2, 1.6));
    path.lineTo(centre + QPointF(0, 4.6));
    path.lineTo(centre + QPointF(3.2, 1.6));
    painter.drawPath(path);
}
