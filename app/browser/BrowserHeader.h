#pragma once

#include <QHeaderView>

// The results table's column titles: paper background, small semibold secondary titles and a
// thin border line along the top edge.
class BrowserHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit BrowserHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;
};
