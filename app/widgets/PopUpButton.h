#pragma once

#include <QComboBox>

// A pop-up button: the combo box as styled by the window, with its own small chevron, so the
// arrow follows the theme's text colour.
class PopUpButton : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
