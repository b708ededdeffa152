#pragma once

#include <QHeaderView>

// The results table's column titles: paper background, small semibold secondary titles (the
// sorted column's with an arrow after it) and a thin border line along the top edge. A click on
// a title sorts the list.
class BrowserHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit BrowserHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;
};
