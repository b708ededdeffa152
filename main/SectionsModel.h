#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

// The section list as a one-column table: one row per section name, with its count.
class SectionsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit SectionsModel(const QStringList &sections, QObject *parent = nullptr);

    // The count shown beside row r, already formatted; set by the controller.
    std::function<QString(int row)> countText;

    // The counts changed: redraw every row.
    void redraw();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const QStringList &m_sections;
};
