#pragma once

#include "Sound.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

class QMimeData;

// The result list as a table: one row per listed sound, columns star, name, category, source,
// duration and location (the folder below the scan folder; the wide layout shows the last two).
// The model holds the library's list as it was handed over (a shared copy: nothing is copied
// per sound), the positions in it of the listed sounds, and the set of favourite ids; views and
// the delegate read them through roles (BrowserCell::Role). Changes are announced as narrowly
// as they allow at a bounded cost: a new list that only drops rows removes them, one that only
// adds rows inserts them, a changed sound or favourite is a data change of its row; anything
// else resets.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { star, name, category, source, duration, location, columnCount_ };
    static QString identifier(int column);
    static int columnOf(const QString &identifier);

    explicit ResultsModel(QSet<QString> favorites = {}, QObject *parent = nullptr);

    // The listed sounds, in order (a copy).
    QList<Sound> sounds() const;
    // The sound of a row, or nothing out of range.
    const Sound *sound(int row) const;
    // The first row listing the sound with this id, or -1.
    int rowOf(const QString &id) const;
    // The list the rows point into, and the position in it a row lists (-1 out of range).
    const QList<Sound> &items() const { return m_items; }
    int itemOf(int row) const;
    // The row listing the item at this position of items(), or -1.
    int rowOfItem(int item) const;
    // Makes the items at `rows` (positions in `items`) the list.
    void setRows(const QList<Sound> &items, QList<int> rows);
    // `equal` is a new list holding the same items as items(): the rows point into it from now
    // on, nothing is announced, and the old list is let go.
    void adoptItems(const QList<Sound> &equal);
    // Makes `rows` the list.
    void setRows(const QList<Sound> &rows);

    const QSet<QString> &favorites() const { return m_favorites; }
    bool isFavorite(const QString &id) const { return m_favorites.contains(id); }
    // Marks or unmarks one id; the rows listing it change.
    void setFavorite(const QString &id, bool favorite);

    // Name cells carry a second line, "category  ·  source" (the narrow layout hides those columns).
    bool showsDetail() const { return m_showsDetail; }
    void setShowsDetail(bool shows);

    // The drag-out item of a row: one file URL, or nothing out of range.
    QMimeData *dragItem(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    // The rows a change would remove or insert, the entries of a list left unmatched: how many
    // runs, how many rows, and how many rows after the runs move, one run after another.
    struct Runs {
        int count = 0;
        qsizetype moves = 0;
        qsizetype rows = 0;
    };
    static Runs runsOf(const QList<bool> &matched);
    // Scattered removals or insertions past this many runs cost the views more than one reset.
    static constexpr int maximumRuns = 64;
    // Each run moves the rows after it, here and in the views: past this many moved rows per
    // row of the longer list, one reset is cheaper.
    static constexpr qsizetype maximumMovesPerRow = 2;
    // A view takes an inserted or removed row at several times what a reset costs it per row
    // (1,000,000 rows inserted into an empty table: 37 ms; a reset to them: 9 ms), so beyond a
    // quarter of the longer list, and a few thousand rows, the change resets.
    static constexpr qsizetype minimumAnnouncedRows = 4096;
    static bool announceable(const Runs &runs, qsizetype longer);

    // Whether a row of the new list and one of the current list show the same item.
    struct Change;
    bool removeMissing(const Change &change);
    bool insertNew(const Change &change);
    void rowChanged(int row);

    QList<Sound> m_items;
    QList<int> m_rows;
    // m_rows is in ascending order (as the filter gives it), so a position is found by bisection.
    bool m_ascending = true;
    QSet<QString> m_favorites;
    bool m_showsDetail = false;
};
