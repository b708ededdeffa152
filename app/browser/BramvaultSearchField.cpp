#include "BramvaultSearchField.h"

#include "Appearance.h"
#include "Fonts.h"
#include "Symbols.h"

#include <QAction>
#include <QEvent>

BramvaultSearchField::BramvaultSearchField(QWidget *parent) : QLineEdit(parent)
{
    setFont(Fonts::system(14));
    setClearButtonEnabled(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_glass = addAction(QIcon(), QLineEdit::LeadingPosition);
    restyle();
}

bool BramvaultSearchField::isEditing() const
{
    return window() && window()->focusWidget() == this;
}

QColor BramvaultSearchField::selectionFill() const
{
    return palette().color(QPalette::Active, QPalette::Highlight);
}

QColor BramvaultSearchField::selectionText() const
{
    return palette().color(QPalette::Active, QPalette::HighlightedText);
}

void BramvaultSearchField::applySelectionColors()
{
    restyle();
}

void BramvaultSearchField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit beganEditing();
}

void BramvaultSearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
}

void BramvaultSearchField::restyle()
{
    // Our own palette and style sheet changes come back as palette-change events.
    if (m_restyling)
        return;
    m_restyling = true;
    const InterfaceTheme theme = themeFor(this);
    const QColor fill = Palette::searchSelectionFill.resolve(theme);
    const QColor text = Palette::searchSelectionText.resolve(theme);
    QPalette colors = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::Highlight, fill);
        colors.setColor(group, QPalette::HighlightedText, text);
    }
    colors.setColor(QPalette::PlaceholderText, Palette::secondary.resolve(theme));
    setPalette(colors);
    setStyleSheet(QStringLiteral(
                      "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 9px;"
                      " padding: 0px 6px 0px 4px; selection-background-color: %4; selection-color: %5; }"
                      "QLineEdit:focus { border: 1px solid %6; }")
                      .arg(Palette::paper.resolve(theme).name(), Appearance::labelColor(theme).name(),
                           Palette::border.resolve(theme).name(), fill.name(), text.name(),
                           Palette::accent.resolve(theme).name()));
    m_glass->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), Palette::secondary.resolve(theme), 15));
    m_restyling = false;
}
