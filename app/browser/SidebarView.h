#pragma once

#include <QWidget>

// The section sidebar's background: a quiet panel a shade off the window canvas, with a
// hairline along its trailing edge.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
