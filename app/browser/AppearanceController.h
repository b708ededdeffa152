#pragma once

#include "InterfaceTheme.h"

#include <QObject>
#include <optional>

struct BrowserViews;
class QWidget;

// Keeps the browser window drawn in its current look: colours resolved by hand (secondary
// labels, scroll bars, pop-ups, the search field's selection) follow every change at once; the
// repaint of the whole window is coalesced into one per turn of the event loop.
class AppearanceController : public QObject {
    Q_OBJECT

public:
    explicit AppearanceController(const BrowserViews &views, QObject *parent = nullptr);

    // Asks for one update on the next turn of the event loop.
    void scheduleAppearanceUpdate();
    // The colours resolved by hand, for the look the window is drawn in now.
    void applyLabelColors();
    // Repaints a view and everything inside it.
    static void redraw(QWidget *view);

    std::optional<InterfaceTheme> appliedTheme() const { return m_appliedTheme; }
    bool appearanceUpdatePending() const { return m_appearanceUpdatePending; }

private:
    void applyAppearanceUpdate();

    const BrowserViews &m_views;
    std::optional<InterfaceTheme> m_appliedTheme;
    bool m_appearanceUpdatePending = false;
};
