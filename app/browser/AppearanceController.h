#pragma once

#include "InterfaceTheme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class BramvaultSearchField;
class QAbstractScrollArea;
class QComboBox;
class QLabel;
class QWidget;

// Keeps the browser window drawn in its current look: colours resolved by hand (secondary
// labels, scroll bars, pop-ups, the search field's selection) follow every change at once; the
// repaint of the whole window is coalesced into one per turn of the event loop.
class AppearanceController : public QObject {
    Q_OBJECT

public:
    // What it colours by hand, made by the layout.
    struct Views {
        QPointer<QWidget> window;
        QWidget *content = nullptr;
        BramvaultSearchField *search = nullptr;
        QList<QComboBox *> popUps;
        QList<QAbstractScrollArea *> scrolled;
        // Labels drawn in the secondary text colour.
        QList<QLabel *> secondaryLabels;
    };

    explicit AppearanceController(QObject *parent = nullptr);

    // The window is built: from now on its colours follow the look.
    void attach(const Views &views);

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

    std::optional<Views> m_views;
    std::optional<InterfaceTheme> m_appliedTheme;
    bool m_appearanceUpdatePending = false;
};
