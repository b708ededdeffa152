#pragma once

#include "SoundFilter.h"

#include <QColor>
#include <QLineEdit>

class QActionGroup;
class QMenu;

// The browser's search field. A line edit is its own editor, so the selection colours of the
// text being edited are this widget's palette (Highlight and HighlightedText). Its menu, opened
// from the magnifying glass and offered in its context menu, chooses the search scope, which the
// field shows: its placeholder names the scope, and beyond the default the glass becomes a glass
// over lines of text in the accent colour.
class BramvaultSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit BramvaultSearchField(QWidget *parent = nullptr);

    // Gives selected text the palette's search selection colours for the current theme.
    void applySelectionColors();
    QColor selectionFill() const;
    QColor selectionText() const;
    // The field is being edited: it has the keyboard focus of its window.
    bool isEditing() const;

    // The scope the menu and the field show as chosen; setting it sends nothing.
    SoundFilter::SearchScope scope() const { return m_scope; }
    void setScope(SoundFilter::SearchScope scope);
    // The scope menu (its entries are checkable, one of them checked).
    QMenu *scopeMenu() const { return m_scopeMenu; }
    // The magnifying glass that opens the menu; its icon and tool tip show the scope.
    QAction *scopeButton() const { return m_glass; }
    // The symbol the glass shows for the scope chosen now.
    QString scopeSymbol() const;

signals:
    // The field became the focus of its window.
    void beganEditing();
    // The user chose a scope in the menu.
    void scopeChosen(SoundFilter::SearchScope scope);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    // The placeholder, the glass and its tool tip follow the scope.
    void showScope();
    QAction *m_glass = nullptr;
    QMenu *m_scopeMenu = nullptr;
    SoundFilter::SearchScope m_scope = SoundFilter::SearchScope::namesAndTags;
    bool m_restyling = false;
};
