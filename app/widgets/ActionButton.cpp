/*
 * Builds a button's whole look, icon and style sheet together, from its stored label, symbol, size
 * and role. The setters store their values first and then call restyle(), which derives everything
 * afresh for the current theme. Appearance signals and the widget's own palette or enabled changes
 * lead to the same place, and m_restyling keeps those paths from nesting.
 */
#include "ActionButton.h"

#include "Appearance.h"
#include "Fonts.h"
#include "Symbols.h"

#include <QEvent>

ActionButton::ActionButton(const QString &title, const QString &symbol, bool primary, QWidget *parent)
    : QPushButton(parent), m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(15, 15));
    setFont(Fonts::system(13, primary ? QFont::DemiBold : QFont::Normal));
    // Also does the first restyle(), so the constructor needs no call of its own.
    setLabel(title, symbol);
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, &ActionButton::restyle);
}

// Leaving out `imageOnly` brings the title back on a button that showed only its symbol.
void ActionButton::setLabel(const QString &label, const QString &symbol, bool imageOnly)
{
    m_label = label;
    m_symbol = symbol;
    m_imageOnly = imageOnly;
    setText(imageOnly ? QString() : label);
    setToolTip(label);
    setAccessibleName(label);
    restyle();
}

void ActionButton::setSmall(bool small)
{
    if (small == m_small)
        return;
    m_small = small;
    // These sizes must match `side` in restyle(), or the pixmaps would not fit the icon size.
    setIconSize(small ? QSize(13, 13) : QSize(15, 15));
    setFont(Fonts::system(small ? 11 : 13, m_primary ? QFont::DemiBold : QFont::Normal));
    restyle();
}

void ActionButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) && !m_restyling)
        restyle();
}

// Setting the style sheet can send a palette change back through changeEvent() before this
// returns, so the flag stays set until the last line. Without it the button could restyle itself
// endlessly.
void ActionButton::restyle()
{
    if (m_restyling)
        return;
    m_restyling = true;
    const InterfaceTheme theme = themeFor(this);
    const bool dark = theme == InterfaceTheme::dark;
    const QColor label = Appearance::labelColor(theme);
    const QColor accent = Palette::accent.resolve(theme);
    const QColor disabled = Appearance::paletteFor(theme).color(QPalette::Disabled, QPalette::ButtonText);
    const QColor tint = m_primary ? accent : label;

    QIcon icon;
    const int side = m_small ? 13 : 15;
    // An empty or unknown symbol gives null pixmaps, which QIcon ignores, so the button simply has
    // no icon.
    icon.addPixmap(Symbols::pixmap(m_symbol, tint, side, 1.0), QIcon::Normal);
    icon.addPixmap(Symbols::pixmap(m_symbol, tint, side, 2.0), QIcon::Normal);
    icon.addPixmap(Symbols::pixmap(m_symbol, disabled, side, 1.0), QIcon::Disabled);
    icon.addPixmap(Symbols::pixmap(m_symbol, disabled, side, 2.0), QIcon::Disabled);
    // A toggle that is on shows its symbol in the accent colour, like the primary button.
    icon.addPixmap(Symbols::pixmap(m_symbol, accent, side, 1.0), QIcon::Normal, QIcon::On);
    icon.addPixmap(Symbols::pixmap(m_symbol, accent, side, 2.0), QIcon::Normal, QIcon::On);
    setIcon(icon);

    const QColor background = m_primary ? Palette::selection.resolve(theme)
                                        : (dark ? QColor(0x2C, 0x30, 0x3E) : QColor(0xFF, 0xFF, 0xFF));
    // A darker() factor below 100 lightens: on the dark theme 85 raises the selection colour's
    // brightness from 98 to about 115, while 104 on the light theme lowers 255 to about 245.
    const QColor hover = m_primary ? background.darker(dark ? 85 : 104) : Palette::hover.resolve(theme);
    const QColor pressed = m_primary ? background.darker(dark ? 75 : 110) : Palette::selection.resolve(theme);
    // A border in the background colour is invisible but keeps its pixel, so focus only recolours
    // it and nothing shifts.
    const QColor border = m_primary ? background : Palette::border.resolve(theme);
    const QString padding = m_imageOnly ? QStringLiteral("0px %1px").arg(m_small ? 5 : 8)
                                        : QStringLiteral("0px %1px").arg(m_small ? 8 : 12);
    const QString height = m_small ? QStringLiteral("22px") : QStringLiteral("30px");
    const QString radius = m_small ? QStringLiteral("6px") : QStringLiteral("8px");
    // The rules weigh the same, so the later one wins: a checked button keeps its checked
    // background under the mouse, and focus recolours any border. The arguments must stay in the
    // order of their numbers.
    setStyleSheet(QStringLiteral(
                      "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %11;"
                      " padding: %4; min-height: %10; max-height: %10; }"
                      "QPushButton:hover { background: %5; }"
                      "QPushButton:pressed { background: %6; }"
                      "QPushButton:checked { background: %9; color: %8; border: 1px solid %9; }"
                      "QPushButton:disabled { color: %7; }"
                      "QPushButton:focus { border: 1px solid %8; }")
                      .arg(background.name(), (m_primary ? accent : label).name(), border.name(), padding,
                           hover.name(), pressed.name(), disabled.name(), accent.name(),
                           Palette::selection.resolve(theme).name(), height, radius));
    m_restyling = false;
}
