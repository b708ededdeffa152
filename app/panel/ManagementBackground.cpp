#include "ManagementBackground.h"

#include <QPaintEvent>
#include <QPainter>

ManagementBackground::ManagementBackground(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted here, so nothing beneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ManagementBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
}
