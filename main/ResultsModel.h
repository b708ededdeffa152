#pragma once

#include "Sound.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <functional>

class QMimeData;

// The result list as a table: one row per sound of the controller's `filtered`, columns
// star, name, category, source. The model reads the controller's lists; every change of the
// list goes through reload(), every change of what rows show through redraw().
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { star, name, category, source, columnCount_ };
    static QString identifier(int column);
    static int columnOf(const QString &identifier);

    ResultsModel(const QList<Sound> &filtered, const QSet<QString> &favorites, QObject *parent = nullptr);

    // The drag-out item of a row, or nothing; set by the controller.
    std::function<QMimeData *(int row)> dragItem;

    // Replaces the list: `change` runs between the model's reset notices.
    void reload(const std::function<void()> &change);
    // Every row's content may look different (favourites, layout); the rows stay.
    void redraw();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    const QList<Sound> &m_filtered;
    const QSet<QString> &m_favorites;
};
