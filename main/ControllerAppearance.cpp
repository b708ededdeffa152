/*
 * Coalesces appearance changes: the first request queues one pass on the event loop and later ones
 * are absorbed until it runs. The pass recolours the labels and, only when the theme differs from
 * the last one applied, repaints the content and its descendants.
 */
#include "Controller.h"

#include "Appearance.h"
#include "BramvaultSearchField.h"
#include "Surface.h"

#include <QTimer>
#include <QWidget>

void Controller::scheduleAppearanceUpdate()
{
    if (m_appearanceUpdatePending)
        return;
    m_appearanceUpdatePending = true;
    QTimer::singleShot(0, this, [this] { applyAppearanceUpdate(); });
}

void Controller::applyAppearanceUpdate()
{
    // Cleared first, so a request during this pass queues another.
    m_appearanceUpdatePending = false;
    // Colours we resolved ourselves follow the window's look at once, whatever changed it.
    applyLabelColors();
    const InterfaceTheme theme = Appearance::shared().applicationTheme();
    if (m_appliedTheme && *m_appliedTheme == theme)
        return;
    m_appliedTheme = theme;
    m_search->applySelectionColors();
    if (m_content)
        redraw(m_content);
}

void Controller::redraw(QWidget *view)
{
    if (!view)
        return;
    view->update();
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            redraw(widget);
    }
}
