#pragma once

#include <QColor>
#include <QLineEdit>

// The browser's search field. A line edit is its own editor, so the selection colours of the
// text being edited are this widget's palette (Highlight and HighlightedText).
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

signals:
    // The field became the focus of its window.
    void beganEditing();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QAction *m_glass = nullptr;
    bool m_restyling = false;
};
