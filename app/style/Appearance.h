#pragma once

#include "InterfaceTheme.h"
#include "Palette.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;
class QWidget;

// Which look the windows are drawn in: an application override, a per-window override, and
// otherwise the system's light or dark scheme. Main thread only.
//
// Override names are the appearance names of InterfaceTheme.h ("NSAppearanceNameAqua",
// "NSAppearanceNameDarkAqua"); an empty name means "no override".
class Appearance : public QObject {
    Q_OBJECT

public:
    // The one instance; created, and the Fusion style and palette installed, on first use.
    static Appearance &shared();

    QString applicationOverride() const { return m_applicationOverride; }
    void setApplicationOverride(const QString &name);

    // The override set on `window` (a top-level widget), or empty.
    static QString windowOverride(const QWidget *window);
    void setWindowOverride(QWidget *window, const QString &name);

    // The system's scheme: the desktop portal's answer when there is one, else the lightness of
    // the palette the platform gave us before we replaced it.
    InterfaceTheme systemTheme() const;
    // The application's effective appearance: its override, else the system's.
    InterfaceTheme applicationTheme() const;
    // The appearance a widget is drawn in: its window's override, else the application's.
    InterfaceTheme themeFor(const QWidget *widget) const;

    // The standard widgets' palette for a theme, built from the Palette colours.
    static QPalette paletteFor(InterfaceTheme theme);
    // The text colour of ordinary labels (the platform's label colour, not one of the 20).
    static constexpr PaletteColor label{0xFF1C1F2A, 0xFFECEEF5};
    static QColor labelColor(InterfaceTheme theme) { return label.resolve(theme); }
    // The edge of check box indicators: at least 3:1 against the window and field colours of
    // its theme, so an unchecked box stays visible.
    static constexpr PaletteColor indicatorEdge{0xFF7D8396, 0xFF737A90};

    // Follows the desktop portal's colour scheme on `bus`: asks for it once and subscribes to
    // its changes, instead of the bus followed so far. Starts with the session bus. Returns
    // whether the change signal is subscribed (false when the bus is not connected).
    bool followPortal(const QDBusConnection &bus);
    // Whether a portal's change signal is subscribed now.
    bool followsPortal() const { return m_portalBus.has_value(); }

    // For tests: behave as if the desktop reported this scheme (nothing = no portal answer).
    void setSystemThemeForTesting(std::optional<InterfaceTheme> theme);

signals:
    // The application's effective appearance changed (override or system scheme).
    void applicationThemeChanged(InterfaceTheme theme);
    // Something a window may be drawn in changed: the application's theme or a window override.
    void appearanceChanged();

private slots:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    Appearance();
    void stopFollowingPortal();
    void portalAnswered(QDBusPendingCallWatcher *call);
    void takePortalValue(const QVariant &value);
    void apply();
    void applyWindow(QWidget *window);

    InterfaceTheme m_paletteTheme = InterfaceTheme::light;
    std::optional<InterfaceTheme> m_portalTheme;
    std::optional<QDBusConnection> m_portalBus;
    QPointer<QDBusPendingCallWatcher> m_portalRead;
    QString m_applicationOverride;
    InterfaceTheme m_applied = InterfaceTheme::light;
    bool m_applying = false;
};

// The theme `widget` is drawn in (see Appearance::themeFor).
InterfaceTheme themeFor(const QWidget *widget);
