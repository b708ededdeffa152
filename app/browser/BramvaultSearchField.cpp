/*
 * Offers a line edit whose leading icon opens a menu of search scopes, and keeps its colours in
 * step with the theme. m_scope is the one record of the choice: a menu entry or setScope() changes
 * it, then showScope() rebuilds the placeholder, tool tip and icon from it. restyle() works out
 * the colours, sets them both as palette and as style sheet, and ends in showScope() so that the
 * icon's tint follows too. It runs from the constructor, from applySelectionColors() and on
 * palette changes.
 */
#include "BramvaultSearchField.h"

#include "Appearance.h"
#include "Fonts.h"
#include "Symbols.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QEvent>

BramvaultSearchField::BramvaultSearchField(QWidget *parent) : QLineEdit(parent)
{
    setFont(Fonts::system(14));
    setClearButtonEnabled(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_glass = addAction(QIcon(), QLineEdit::LeadingPosition);
    m_scopeMenu = new QMenu(QStringLiteral("搜索范围"), this);
    // An action group is exclusive by default, so checking one entry unchecks the other.
    auto *scopes = new QActionGroup(m_scopeMenu);
    for (const SoundFilter::SearchScope scope : {SoundFilter::SearchScope::namesAndTags, SoundFilter::SearchScope::allText}) {
        QAction *entry = m_scopeMenu->addAction(SoundFilter::scopeTitle(scope));
        entry->setCheckable(true);
        entry->setChecked(scope == m_scope);
        entry->setData(int(scope));
        scopes->addAction(entry);
        // triggered fires when an entry is activated, not on setChecked(), which is why setScope()
        // can move the check mark without emitting scopeChosen.
        connect(entry, &QAction::triggered, this, [this, scope] {
            m_scope = scope;
            showScope();
            emit scopeChosen(scope);
        });
    }
    connect(m_glass, &QAction::triggered, this, [this] {
        m_scopeMenu->popup(mapToGlobal(QPoint(0, height())));
    });
    // Comes after the icon action is made, because it ends in showScope(), which uses m_glass.
    restyle();
}

void BramvaultSearchField::setScope(SoundFilter::SearchScope scope)
{
    m_scope = scope;
    for (QAction *entry : m_scopeMenu->actions())
        entry->setChecked(entry->data().toInt() == int(scope));
    showScope();
}

QString BramvaultSearchField::scopeSymbol() const
{
    return m_scope == SoundFilter::SearchScope::allText ? QStringLiteral("text.magnifyingglass")
                                                        : QStringLiteral("magnifyingglass");
}

void BramvaultSearchField::showScope()
{
    setPlaceholderText(SoundFilter::scopePlaceholder(m_scope));
    m_glass->setToolTip(QStringLiteral("搜索范围：") + SoundFilter::scopeTitle(m_scope));
    // The default scope keeps the quiet glass; the wider one is marked in the accent colour.
    const InterfaceTheme theme = themeFor(this);
    const QColor tint = m_scope == SoundFilter::SearchScope::allText ? Palette::accent.resolve(theme)
                                                                     : Palette::secondary.resolve(theme);
    m_glass->setIcon(Symbols::icon(scopeSymbol(), tint, 15));
}

void BramvaultSearchField::contextMenuEvent(QContextMenuEvent *event)
{
    // The editing entries, then the scope's.
    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();
    // These are the scope menu's own actions, not copies: check marks and choices are shared, and
    // the actions stay owned by m_scopeMenu when this menu is deleted.
    menu->addActions(m_scopeMenu->actions());
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool BramvaultSearchField::isEditing() const
{
    // A window remembers its focus widget while it is inactive, so this can be true without the
    // field receiving keys.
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
    // The base class handles the event first, so listeners of beganEditing find the field already
    // in its focused state.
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
    // Inactive gets the same colours as Active, so a selection looks the same when the window
    // loses activation.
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
    showScope();
    m_restyling = false;
}
