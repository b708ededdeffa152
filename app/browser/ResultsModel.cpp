#include "ResultsModel.h"

#include "BrowserCell.h"

#include <QMimeData>
#include <QUrl>

namespace {
const QStringList identifiers{QStringLiteral("star"), QStringLiteral("name"), QStringLiteral("category"),
                              QStringLiteral("source")};
const QStringList titles{QStringLiteral("收藏"), QStringLiteral("音效名称"), QStringLiteral("类型"),
                         QStringLiteral("来源")};

// The same listed item: the library keeps a sound's id and path while its details change.
bool sameItem(const Sound &a, const Sound &b)
{
    return a.id == b.id && a.path == b.path;
}

// Which entries of `longer` the entries of `shorter` stand for, in order; empty when `shorter`
// is not a subsequence of `longer`. Matching greedily finds an embedding whenever one exists.
QList<bool> embedding(const QList<Sound> &shorter, const QList<Sound> &longer)
{
    QList<bool> matched(longer.size(), false);
    qsizetype next = 0;
    for (qsizetype i = 0; i < longer.size() && next < shorter.size(); ++i) {
        if (sameItem(longer.at(i), shorter.at(next))) {
            matched[i] = true;
            ++next;
        }
    }
    return next == shorter.size() ? matched : QList<bool>();
}

// Runs of consecutive unmatched entries.
int runsOf(const QList<bool> &matched)
{
    int runs = 0;
    for (qsizetype i = 0; i < matched.size(); ++i) {
        if (!matched.at(i) && (i == 0 || matched.at(i - 1)))
            ++runs;
    }
    return runs;
}
} // namespace

QString ResultsModel::identifier(int column)
{
    return identifiers.value(column);
}

int ResultsModel::columnOf(const QString &identifier)
{
    return int(identifiers.indexOf(identifier));
}

ResultsModel::ResultsModel(QSet<QString> favorites, QObject *parent)
    : QAbstractTableModel(parent), m_favorites(std::move(favorites))
{
}

const Sound *ResultsModel::sound(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ResultsModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return int(i);
    }
    return -1;
}

void ResultsModel::setRows(QList<Sound> rows)
{
    if (rows.size() <= m_rows.size() ? removeMissing(rows) : insertNew(rows)) {
        updateContents(rows);
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

bool ResultsModel::removeMissing(const QList<Sound> &rows)
{
    const QList<bool> kept = embedding(rows, m_rows);
    if (kept.isEmpty() && !m_rows.isEmpty())
        return false;
    if (runsOf(kept) > maximumRuns)
        return false;
    // From the end, so the rows still to remove keep their numbers.
    for (qsizetype last = m_rows.size() - 1; last >= 0; --last) {
        if (kept.at(last))
            continue;
        qsizetype first = last;
        while (first > 0 && !kept.at(first - 1))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    return true;
}

bool ResultsModel::insertNew(const QList<Sound> &rows)
{
    const QList<bool> present = embedding(m_rows, rows);
    if (present.isEmpty() || runsOf(present) > maximumRuns)
        return false;
    // In order: the rows before each run already match the new list.
    for (qsizetype first = 0; first < rows.size(); ++first) {
        if (present.at(first))
            continue;
        qsizetype last = first;
        while (last + 1 < rows.size() && !present.at(last + 1))
            ++last;
        beginInsertRows({}, int(first), int(last));
        m_rows.insert(first, last - first + 1, Sound());
        for (qsizetype i = first; i <= last; ++i)
            m_rows[i] = rows.at(i);
        endInsertRows();
        first = last;
    }
    return true;
}

void ResultsModel::updateContents(const QList<Sound> &rows)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i) == rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        rowChanged(int(i));
    }
}

void ResultsModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

void ResultsModel::setFavorite(const QString &id, bool favorite)
{
    if (favorite == m_favorites.contains(id))
        return;
    if (favorite)
        m_favorites.insert(id);
    else
        m_favorites.remove(id);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            rowChanged(int(i));
    }
}

void ResultsModel::setShowsDetail(bool shows)
{
    if (shows == m_showsDetail)
        return;
    m_showsDetail = shows;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, name), index(int(m_rows.size()) - 1, name));
}

QMimeData *ResultsModel::dragItem(int row) const
{
    const Sound *item = sound(row);
    if (!item)
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(item->url())});
    return data;
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Sound &sound = m_rows.at(index.row());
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
    case BrowserCell::nameRole:
        return sound.name;
    case BrowserCell::idRole:
        return sound.id;
    case BrowserCell::kindRole:
        switch (index.column()) {
        case star:
            return int(BrowserCell::Kind::star);
        case name:
            return int(BrowserCell::Kind::name);
        default:
            return int(BrowserCell::Kind::text);
        }
    case BrowserCell::detailRole:
        if (index.column() == name && m_showsDetail)
            return sound.category + QStringLiteral("  ·  ") + sound.source;
        return QString();
    case BrowserCell::favoriteRole:
        return m_favorites.contains(sound.id);
    case BrowserCell::categoryRole:
        return sound.category;
    case BrowserCell::sourceRole:
        return sound.source;
    case BrowserCell::pathRole:
        return sound.url();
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
    if (indexes.isEmpty())
        return nullptr;
    return dragItem(indexes.constFirst().row());
}

Qt::DropActions ResultsModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
