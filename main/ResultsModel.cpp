/*
 * Serves table cells straight from a sound list and a favourites set that it holds by reference,
 * so it keeps no copy and both must outlive it. The lists are changed elsewhere; views learn of it
 * only through the reset notices or dataChanged sent from here. data() picks the answer by role
 * and then by column, and a drag is handed on to the dragItem callback.
 */
#include "ResultsModel.h"

#include <QMimeData>

namespace {
// The position in this list and in titles is the column number, so both must keep the order of the
// Column enum: index 2 is category.
const QStringList identifiers{QStringLiteral("star"), QStringLiteral("name"), QStringLiteral("category"),
                              QStringLiteral("source")};
const QStringList titles{QStringLiteral("收藏"), QStringLiteral("音效名称"), QStringLiteral("类型"),
                         QStringLiteral("来源")};
} // namespace

QString ResultsModel::identifier(int column)
{
    // value() gives an empty string for a column out of range.
    return identifiers.value(column);
}

int ResultsModel::columnOf(const QString &identifier)
{
    // An unknown identifier gives -1, which callers must test for.
    return int(identifiers.indexOf(identifier));
}

ResultsModel::ResultsModel(const QList<Sound> &filtered, const QSet<QString> &favorites, QObject *parent)
    : QAbstractTableModel(parent), m_filtered(filtered), m_favorites(favorites)
{
}

void ResultsModel::reload(const std::function<void()> &change)
{
    beginResetModel();
    change();
    endResetModel();
}

void ResultsModel::redraw()
{
    // Without rows the last index would be row -1, so an empty list sends nothing.
    if (!m_filtered.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_filtered.size()) - 1, columnCount_ - 1));
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : int(m_filtered.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    // This also rejects a row past the end, so at() below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Sound &sound = m_filtered.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case star:
            return m_favorites.contains(sound.id) ? QStringLiteral("★") : QString();
        case name:
            return sound.name;
        case category:
            return sound.category;
        case source:
            return sound.source;
        }
        return {};
    case Qt::ToolTipRole:
        return sound.name;
    case Qt::UserRole:
        return sound.id;
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount_)
        return titles.at(section);
    return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList ResultsModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *ResultsModel::mimeData(const QModelIndexList &indexes) const
{
    // One row at a time is dragged: the first index names it.
    if (indexes.isEmpty() || !dragItem)
        return nullptr;
    // A null result means there is nothing to drag, and the view then starts no drag.
    return dragItem(indexes.constFirst().row());
}

Qt::DropActions ResultsModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
