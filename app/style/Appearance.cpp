/*
 * Decides whether the interface is light or dark and turns that into Qt palettes. For a widget,
 * its window's override comes first, then the application's override, then the desktop's
 * preference from the portal, and last the lightness of the palette found at startup. The portal's
 * first answer and its later change signals meet in takePortalValue(), which stores the result and
 * calls apply(). apply() sets the application's palette, repaints windows that have their own
 * override and then emits the signals. A window override skips that path and recolours just its
 * window.
 */
#include "Appearance.h"

#include "AppearanceStyle.h"
#include "Palette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>

namespace {
const char *const overrideProperty = "quorlAppearance";
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// Names other than these two count as no override wherever a name is stored or read.
bool isOverrideName(const QString &name)
{
    return name == lightAppearanceName || name == darkAppearanceName;
}
} // namespace

// Created on first use and never deleted, so no destructor runs during static teardown, when the
// application object may already be gone. Without a QApplication at that first call, the style is
// not installed.
Appearance &Appearance::shared()
{
    static Appearance *instance = new Appearance;
    return *instance;
}

Appearance::Appearance()
{
    // Remember what the platform thinks before our own palette replaces it.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: a window colour of 127 counts as dark, 128 as light.
    m_paletteTheme = window.lightness() < 128 ? InterfaceTheme::dark : InterfaceTheme::light;
    // Set before apply(), which then finds no difference and does not announce the starting theme
    // as a change.
    m_applied = applicationTheme();
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setStyle(new AppearanceStyle);
        apply();
    }
    followPortal(QDBusConnection::sessionBus());
}

// Moves to the given bus, dropping the earlier subscription first. The result tells only whether
// the change signal was subscribed; the current value is asked for in either case once the bus is
// connected.
bool Appearance::followPortal(const QDBusConnection &bus)
{
    stopFollowingPortal();
    if (!bus.isConnected())
        return false;
    // The change signal carries its value as a D-Bus variant; the slot's types are matched
    // by name, which needs them registered.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection connection = bus;
    const bool subscribed = connection.connect(
        portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
        SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // Kept so that stopFollowingPortal() can disconnect on the same bus.
    if (subscribed)
        m_portalBus = connection;

    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface,
                                                       QStringLiteral("Read"));
    read << appearanceGroup << schemeKey;
    // Asked without waiting, so a slow portal does not hold up the start. Until the answer comes,
    // the theme already in force stays.
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &Appearance::portalAnswered);
    m_portalRead = watcher;
    return subscribed;
}

void Appearance::stopFollowingPortal()
{
    // An answer still on its way from the bus we leave must not count.
    delete m_portalRead.data();
    if (m_portalBus) {
        m_portalBus->disconnect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        m_portalBus.reset();
    }
}

void Appearance::portalAnswered(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    // An error, such as no portal on the bus, leaves the theme as it was.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    takePortalValue(reply.arguments().constFirst());
}

void Appearance::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for its other settings too, so both group and key have to
    // match.
    if (group == appearanceGroup && key == schemeKey)
        takePortalValue(value.variant());
}

void Appearance::takePortalValue(const QVariant &value)
{
    // Read answers with the value wrapped in a second variant; a few portals wrap it again.
    QVariant inner = value;
    // A reply holding variant(variant(1)) takes two rounds to reach 1. The limit of four bounds
    // the work on a deeper nesting, which then fails the number conversion below and is ignored.
    for (int depth = 0; depth < 4 && inner.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    if (!ok)
        return;
    // 1 prefers dark, 2 prefers light, 0 has no preference (then the palette decides).
    std::optional<InterfaceTheme> theme;
    // Any other number leaves the theme empty, which clears an earlier preference instead of
    // keeping it.
    if (scheme == 1)
        theme = InterfaceTheme::dark;
    else if (scheme == 2)
        theme = InterfaceTheme::light;
    setSystemThemeForTesting(theme);
}

// Live portal values pass through here as well, so a change to this method affects more than
// tests.
void Appearance::setSystemThemeForTesting(std::optional<InterfaceTheme> theme)
{
    m_portalTheme = theme;
    apply();
}

InterfaceTheme Appearance::systemTheme() const
{
    return m_portalTheme.value_or(m_paletteTheme);
}

InterfaceTheme Appearance::applicationTheme() const
{
    if (isOverrideName(m_applicationOverride))
        return themeOfAppearance(m_applicationOverride);
    return systemTheme();
}

void Appearance::setApplicationOverride(const QString &name)
{
    // An unknown name is stored as empty, so it removes the current override.
    m_applicationOverride = isOverrideName(name) ? name : QString();
    apply();
}

QString Appearance::windowOverride(const QWidget *window)
{
    if (!window)
        return {};
    return window->property(overrideProperty).toString();
}

void Appearance::setWindowOverride(QWidget *window, const QString &name)
{
    if (!window)
        return;
    // Stored first, because applyWindow() reads the name back from this property.
    window->setProperty(overrideProperty, isOverrideName(name) ? name : QString());
    applyWindow(window);
    emit appearanceChanged();
}

// Looks at the override of the widget's top-level window, not of the widget itself. A null widget
// gets the application's theme.
InterfaceTheme Appearance::themeFor(const QWidget *widget) const
{
    const QWidget *window = widget ? widget->window() : nullptr;
    const QString name = windowOverride(window);
    if (isOverrideName(name))
        return themeOfAppearance(name);
    return applicationTheme();
}

void Appearance::applyWindow(QWidget *window)
{
    const QString name = windowOverride(window);
    // A window without an override takes the application's palette again.
    window->setPalette(isOverrideName(name) ? paletteFor(themeOfAppearance(name)) : QPalette());
}

void Appearance::apply()
{
    // Setting a palette sends palette-change events, which may lead back here.
    if (m_applying)
        return;
    m_applying = true;
    const InterfaceTheme theme = applicationTheme();
    // Compared before m_applied is overwritten on the next line; afterwards the two would be
    // equal.
    const bool changed = theme != m_applied;
    m_applied = theme;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(paletteFor(theme));
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // Windows without an override follow the application's palette on their own; the
            // others get theirs set again after it changed.
            if (isOverrideName(windowOverride(window)))
                applyWindow(window);
        }
    }
    // Lowered before the signals, so a listener that changes an override is not turned away by the
    // guard above.
    m_applying = false;
    if (changed)
        emit applicationThemeChanged(theme);
    // Emitted even when the theme stayed the same, unlike the signal before it.
    emit appearanceChanged();
}

QPalette Appearance::paletteFor(InterfaceTheme theme)
{
    const bool dark = theme == InterfaceTheme::dark;
    const QColor label = labelColor(theme);
    const QColor canvas = Palette::canvas.resolve(theme);
    const QColor paper = Palette::paper.resolve(theme);
    const QColor border = Palette::border.resolve(theme);
    const QColor secondary = Palette::secondary.resolve(theme);
    const QColor button = dark ? QColor(0x2C, 0x30, 0x3E) : QColor(0xFF, 0xFF, 0xFF);

    // Fills every role from these two colours, so roles not set below still have a fitting value.
    QPalette palette(button, canvas);
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, label);
    palette.setColor(QPalette::Base, paper);
    palette.setColor(QPalette::AlternateBase, Palette::well.resolve(theme));
    palette.setColor(QPalette::Text, label);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, label);
    palette.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    // lighter(130) multiplies the colour's HSV value by 1.3: the dark button's strongest channel,
    // 0x3E or 62, becomes about 80.
    palette.setColor(QPalette::Light, dark ? button.lighter(130) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, dark ? button.lighter(115) : canvas);
    palette.setColor(QPalette::Mid, border);
    palette.setColor(QPalette::Dark, dark ? border.darker(130) : border.darker(115));
    palette.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : QColor(0x9A, 0xA0, 0xB2));
    palette.setColor(QPalette::Highlight, Palette::accent.resolve(theme));
    palette.setColor(QPalette::HighlightedText, dark ? QColor(0x17, 0x24, 0x54) : QColor(Qt::white));
    palette.setColor(QPalette::Link, Palette::accent.resolve(theme));
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::ToolTipBase, paper);
    palette.setColor(QPalette::ToolTipText, label);
    const QColor disabled = dark ? QColor(0x70, 0x75, 0x85) : QColor(0xA4, 0xA8, 0xB4);
    // Has to follow the calls above: setColor() without a group writes all groups and would
    // overwrite these disabled colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Button, dark ? QColor(0x25, 0x28, 0x33) : canvas);
    return palette;
}

InterfaceTheme themeFor(const QWidget *widget)
{
    return Appearance::shared().themeFor(widget);
}
