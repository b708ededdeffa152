#pragma once

#include <QComboBox>

// A pop-up button: the combo box as styled by the window, with its own small chevron, so the
// arrow follows the theme's text colour. An entry too long for the button is cut in the middle
// with "…" (the start and the end of a folder name say most), with the whole entry as the
// button's tool tip, and the open list is as wide as its widest entry needs.
class PopUpButton : public QComboBox {
    Q_OBJECT

public:
    explicit PopUpButton(QWidget *parent = nullptr);

    // The current entry as the button shows it.
    QString shownText() const;
    // The room for the entry's text inside the button's frame, padding and arrow.
    int textRoom() const;

    // Opens the list at least as wide as the button, wider when an entry needs it (within the
    // screen).
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();
};
