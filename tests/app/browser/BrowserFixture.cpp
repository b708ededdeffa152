/*
 * Resizes the window and refits its layout, draining events before and after.
 */
#include "BrowserFixture.h"

#include <QTest>

void BrowserFixture::resizeTo(int width, int height)
{
    views().window->resize(width, height);
    QCoreApplication::processEvents();
    controller->layout().updateWindowLayout();
    QCoreApplication::processEvents();
}
