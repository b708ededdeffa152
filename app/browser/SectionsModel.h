#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The section list as a one-column table: one row per section, its symbol and its count. The
// model holds the sections; a change of counts is a data change of the rows whose count moved.
class SectionsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Section {
        QString name;
        QString symbol;   // may be empty
        qint64 count = 0;
    };

    explicit SectionsModel(QList<Section> sections = {}, QObject *parent = nullptr);

    const QList<Section> &sections() const { return m_sections; }
    QStringList names() const;
    // New counts, in row order; rows beyond the list keep theirs.
    void setCounts(const QList<qint64> &counts);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Section> m_sections;
};
