/*
 * Fills the widget with a background that depends on the theme, and repaints it when the shared
 * appearance changes.
 */
#include "SidebarView.h"

#include "Appearance.h"

#include <QPainter>

SidebarView::SidebarView(QWidget *parent) : QWidget(parent)
{
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void SidebarView::paintEvent(QPaintEvent *)
{
    const InterfaceTheme theme = themeFor(this);
    QPainter painter(this);
    const QColor fill = theme == InterfaceTheme::dark ? QColor(0x1D, 0x20, 0x2B) : QColor(0xEC, 0xEE, 0xF5);
    painter.fillRect(rect(), fill);
    // Drawn after the fill, which covers this last pixel column too.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Palette::border.resolve(theme));
}
