/*
 * Drives the browser window for tests, replacing the search text and resizing with pending events
 * handled before and after the layout update.
 */
#include "BrowserFixture.h"

#include "BramvaultSearchField.h"

#include <QTest>

void BrowserFixture::type(const QString &query)
{
    controller->search()->setFocus();
    controller->search()->selectAll();
    controller->search()->insert(query);
}

void BrowserFixture::resizeTo(int width, int height)
{
    controller->window()->resize(width, height);
    QCoreApplication::processEvents();
    controller->updateWindowLayout();
    QCoreApplication::processEvents();
}
