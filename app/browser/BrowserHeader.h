#pragma once

#include <QHeaderView>

// The results table's column titles: paper background, small semibold secondary titles (the
// sorted column's with an arrow after it) and a thin border line along the top edge. A click on
// a title sorts the list. The order never goes out of sight with its column: while the sorted
// column is hidden (a narrow window), the column that carries the order, which is never hidden,
// shows the sorted column's title and arrow at its trailing end instead.
class BrowserHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit BrowserHeader(QWidget *parent = nullptr);

    // The column that shows the order while the sorted column is hidden (none: -1).
    int orderCarrier() const { return m_orderCarrier; }
    void setOrderCarrier(int logicalIndex);
    // What the title of a column shows of the order, in the accent colour: " ▲" or " ▼" on the
    // sorted column, "按时长 ▲" on the carrier while the sorted column (时长) is hidden, else
    // nothing.
    QString orderMark(int logicalIndex) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    int m_orderCarrier = -1;
};
