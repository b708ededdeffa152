/*
 * Applies the current theme to the parts of the browser window that are coloured in code. A
 * request sets a pending flag and queues a zero-delay timer. The update it runs first recolours
 * the labels, pop-ups and scroll bars, then restyles the search field and repaints the content
 * only if the application theme differs from the last one applied. The views come from attach();
 * until it has run, the colouring steps return without touching anything.
 */
#include "AppearanceController.h"

#include "Appearance.h"
#include "BramvaultSearchField.h"
#include "Palette.h"
#include "Surface.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

namespace {
const char *const scrollBarStyle =
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px 2px 1px; }"
    "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 28px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
} // namespace

AppearanceController::AppearanceController(QObject *parent) : QObject(parent)
{
}

void AppearanceController::attach(const Views &views)
{
    m_views = views;
}

void AppearanceController::scheduleAppearanceUpdate()
{
    if (m_appearanceUpdatePending)
        return;
    m_appearanceUpdatePending = true;
    // Passing this as the timer's context drops the call if the controller is destroyed before it
    // runs.
    QTimer::singleShot(0, this, [this] { applyAppearanceUpdate(); });
}

void AppearanceController::applyAppearanceUpdate()
{
    // Cleared before the work, so a request made while the colours are being applied queues
    // another update instead of being swallowed.
    m_appearanceUpdatePending = false;
    // Colours we resolved ourselves follow the window's look at once, whatever changed it.
    applyLabelColors();
    const InterfaceTheme theme = Appearance::shared().applicationTheme();
    // m_appliedTheme starts empty, so the first update gets past this test whatever the theme is.
    if (m_appliedTheme && *m_appliedTheme == theme)
        return;
    m_appliedTheme = theme;
    if (!m_views)
        return;
    m_views->search->applySelectionColors();
    redraw(m_views->content);
}

void AppearanceController::redraw(QWidget *view)
{
    if (!view)
        return;
    view->update();
    // children() also lists layouts and other plain objects, which the cast turns into null and
    // skips.
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            redraw(widget);
    }
}

void AppearanceController::applyLabelColors()
{
    if (!m_views)
        return;
    const InterfaceTheme theme = themeFor(m_views->window.data());
    for (QLabel *label : std::as_const(m_views->secondaryLabels)) {
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, Palette::secondary.resolve(theme));
        label->setPalette(colors);
    }
    const QString bar = QString::fromLatin1(scrollBarStyle).arg(
        (theme == InterfaceTheme::dark ? QColor(0x4A, 0x50, 0x62) : QColor(0xC6, 0xCB, 0xD8)).name());
    // All seven colours go into one arg() call, which fills the places in a single pass; %2 and %3
    // occur twice and get the same label and border colour both times.
    const QString popUp = QStringLiteral(
        "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 0px 8px 0px 10px; }"
        "QComboBox:focus { border: 1px solid %4; }"
        "QComboBox::drop-down { border: none; width: 24px; }"
        "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %3; padding: 4px;"
        " selection-background-color: %6; selection-color: %7; outline: none; }")
        .arg((theme == InterfaceTheme::dark ? QColor(0x2C, 0x30, 0x3E) : QColor(Qt::white)).name(),
             Appearance::labelColor(theme).name(), Palette::border.resolve(theme).name(),
             Palette::accent.resolve(theme).name(), Palette::paper.resolve(theme).name(),
             Palette::selectedFill.resolve(theme).name(), Palette::selectedTitle.resolve(theme).name());
    for (QComboBox *popUpButton : std::as_const(m_views->popUps))
        popUpButton->setStyleSheet(popUp);
    for (QAbstractScrollArea *area : std::as_const(m_views->scrolled))
        area->verticalScrollBar()->setStyleSheet(bar);
}
