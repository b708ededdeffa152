#pragma once

#include <QStyledItemDelegate>

// Paints the browser tables: the row's hover and selection shape (clipped to each cell, so
// the cells together show one rounded shape per row), then the cell's content, read from the
// model through its roles.
class BrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
