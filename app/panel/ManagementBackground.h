#pragma once

#include <QWidget>

// The management window's content view: an opaque plain view in the window background colour.
class ManagementBackground : public QWidget {
    Q_OBJECT

public:
    explicit ManagementBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
