#pragma once

#include <QProxyStyle>

// Qt's Fusion style with the edges our palette needs: Fusion derives a check box's edge from the
// window colour (a little darker), which on a dark window is all but invisible. Here the edge of
// an enabled indicator is Appearance::indicatorEdge, in the theme of the widget it is drawn for.
class AppearanceStyle : public QProxyStyle {
public:
    AppearanceStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
