#include "AppearanceStyle.h"

#include "Appearance.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

AppearanceStyle::AppearanceStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppearanceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !option || !painter)
        return;
    // A box with keyboard focus keeps Fusion's highlighted edge; a disabled one its faint edge.
    const QStyle::State state = option->state;
    if (!(state & State_Enabled) || ((state & State_HasFocus) && (state & State_KeyboardFocusChange)))
        return;
    const InterfaceTheme theme = widget ? themeFor(widget) : Appearance::shared().applicationTheme();
    // The same one-pixel rectangle Fusion strokes, so the new edge covers the old one exactly.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Appearance::indicatorEdge.resolve(theme), 1));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
