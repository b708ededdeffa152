/*
 * Keeps the listed sounds as positions into a shared item list and announces a new listing to the
 * views by removal, insertion or reset. setRows picks removeMissing or insertNew by length; each
 * matches old against new rows with embedding and weighs the cost with runsOf and announceable.
 * Both decline before touching m_rows or m_items, so the reset that follows starts from the old
 * list intact. Views may call data() from inside the signals, so the positions in m_rows must
 * resolve in m_items whenever one is emitted.
 */
#include "ResultsModel.h"

#include "BrowserCell.h"
#include "TimeText.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {
// Indexed by Column, as are the titles below: both need the enum's order and one entry per column.
const QStringList identifiers{QStringLiteral("star"),   QStringLiteral("name"),     QStringLiteral("category"),
                              QStringLiteral("source"), QStringLiteral("duration"), QStringLiteral("location")};
const QStringList titles{QStringLiteral("收藏"), QStringLiteral("音效名称"), QStringLiteral("类型"),
                         QStringLiteral("来源"), QStringLiteral("时长"),     QStringLiteral("位置")};

// A known length as the player shows times ("0:01.24"); unknown: empty.
QString durationText(const SoundFacts &facts)
{
    return facts.duration ? TimeText::format(*facts.duration) : QString();
}

// The folder of the sound's file, in full: what the location column's short form stands for.
QString folderPath(const Sound &sound)
{
    // "/a/b/c.wav" gives "/a/b". Without a slash lastIndexOf is -1, which the bound turns into an
    // empty result; left(-1) would return the whole path.
    return sound.path.left(std::max<qsizetype>(0, sound.path.lastIndexOf(QLatin1Char('/'))));
}

// The same listed item: the library keeps a sound's id and path while its details change.
bool sameItem(const Sound &a, const Sound &b)
{
    return a.id == b.id && a.path == b.path;
}

// Which of `longer` entries the `shorter` ones stand for, in order; nothing when the shorter
// list is not a subsequence of the longer one, or when the entries left over fall into more
// than `maximumRuns` runs (the walk stops there: such a change resets anyway). Matching
// greedily finds an embedding whenever one exists. `same(s, l)` says whether entry s of the
// shorter list is entry l of the longer.
template <typename Same>
std::optional<QList<bool>> embedding(qsizetype shorter, qsizetype longer, int maximumRuns, Same same)
{
    QList<bool> matched(longer, false);
    qsizetype next = 0;
    int runs = 0;
    // Shorter A C against longer A B C D gives true, false, true, false. The walk stops once C is
    // matched, so the trailing run D is not counted here; runsOf counts it later.
    for (qsizetype i = 0; i < longer && next < shorter; ++i) {
        if (same(next, i)) {
            matched[i] = true;
            // A run is counted at its first entry only: the one at the start of the list or right
            // after a match.
            ++next;
        } else if ((i == 0 || matched.at(i - 1)) && ++runs > maximumRuns) {
            return std::nullopt;
        }
    }
    if (next < shorter)
        return std::nullopt;
    return matched;
}

} // namespace

QString ResultsModel::identifier(int column)
{
    // value() gives an empty string for a column out of range.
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

// Holds references to the arguments of setRows, so it must not outlive that call.
struct ResultsModel::Change {
    const QList<Sound> &items;
    const QList<int> &rows;
    // The same list as the model's: positions compare directly.
    bool sameItems;
};

const Sound *ResultsModel::sound(int row) const
{
    // The pointer leads into m_items: use it before the list is next replaced.
    return row >= 0 && row < m_rows.size() ? &m_items.at(m_rows.at(row)) : nullptr;
}

QList<Sound> ResultsModel::sounds() const
{
    QList<Sound> listed;
    listed.reserve(m_rows.size());
    for (int item : m_rows)
        listed.append(m_items.at(item));
    return listed;
}

int ResultsModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_items.at(m_rows.at(i)).id == id)
            return int(i);
    }
    return -1;
}

int ResultsModel::itemOf(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : -1;
}

int ResultsModel::rowOfItem(int item) const
{
    if (m_ascending) {
        // With rows 2, 5, 9, item 5 is found at row 1; item 6 lands on the 9, which differs, so
        // the answer is -1. Rows in another order need the linear search below.
        const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), item);
        return found != m_rows.cend() && *found == item ? int(found - m_rows.cbegin()) : -1;
    }
    return int(m_rows.indexOf(item));
}

void ResultsModel::setRows(const QList<Sound> &rows)
{
    QList<int> all(rows.size());
    std::iota(all.begin(), all.end(), 0);
    setRows(rows, std::move(all));
}

void ResultsModel::adoptItems(const QList<Sound> &equal)
{
    // Only the size is checked; that the items are equal is up to the caller. Afterwards a setRows
    // with this same list can compare positions instead of ids and paths.
    if (equal.size() == m_items.size())
        m_items = equal;
}

void ResultsModel::setRows(const QList<Sound> &items, QList<int> rows)
{
    // Sharing is tested before m_items is replaced. It is a cheap test of common storage, so an
    // equal but separately built list counts as different.
    const Change change{items, rows, items.isSharedWith(m_items)};
    if (change.sameItems && rows == m_rows)
        return;
    // Lists of equal length go to removeMissing too: if they match throughout, nothing is removed
    // and only changed sounds are announced.
    if (rows.size() <= m_rows.size() ? removeMissing(change) : insertNew(change))
        return;
    beginResetModel();
    m_items = items;
    m_rows = std::move(rows);
    m_ascending = std::is_sorted(m_rows.cbegin(), m_rows.cend());
    endResetModel();
}

// Runs of consecutive unmatched entries; how many matched entries stand after each run, added
// up, are the rows a removal or insertion of each run, one after another, moves.
ResultsModel::Runs ResultsModel::runsOf(const QList<bool> &matched)
{
    Runs runs;
    qsizetype matchedAfter = 0;
    // Walking backwards keeps the number of matched entries after each run at hand. For true,
    // false, false, true, false, true the later run moves 1 row and the earlier one 2, giving
    // count 2, moves 3, rows 3.
    for (qsizetype i = matched.size() - 1; i >= 0; --i) {
        if (matched.at(i)) {
            ++matchedAfter;
            continue;
        }
        ++runs.rows;
        if (i == 0 || matched.at(i - 1)) {
            ++runs.count;
            runs.moves += matchedAfter;
        }
    }
    return runs;
}

bool ResultsModel::announceable(const Runs &runs, qsizetype longer)
{
    // For a longer list of 20,000 entries the limits are 64 runs, 40,000 moves and 5,000 rows. For
    // one of 1,000 the 4,096 floor applies, so the row limit cannot be what rejects it.
    return runs.count <= maximumRuns && runs.moves <= maximumMovesPerRow * longer
           && runs.rows <= std::max(minimumAnnouncedRows, longer / 4);
}

bool ResultsModel::removeMissing(const Change &change)
{
    // The new list is the shorter one here, so the matcher gets the new row first; insertNew has
    // the two swapped.
    const std::optional<QList<bool>> embedded =
        embedding(change.rows.size(), m_rows.size(), maximumRuns, [&](qsizetype now, qsizetype before) {
            return change.sameItems ? change.rows.at(now) == m_rows.at(before)
                                    : sameItem(change.items.at(change.rows.at(now)), m_items.at(m_rows.at(before)));
        });
    if (!embedded)
        return false;
    const QList<bool> &kept = *embedded;
    const Runs runs = runsOf(kept);
    if (!announceable(runs, m_rows.size()))
        return false;
    // Sounds the library changed keep their rows; their rows change once the list is in place.
    QList<int> changed;
    // Details are compared while m_items is still the old list. The kept rows keep their order, so
    // `now` counts up to each one's row in the new list, the number needed when the changes are
    // announced. A shared list has no changed details to look for.
    if (!change.sameItems) {
        qsizetype now = 0;
        for (qsizetype before = 0; before < m_rows.size(); ++before) {
            if (!kept.at(before))
                continue;
            if (m_items.at(m_rows.at(before)) != change.items.at(change.rows.at(now)))
                changed.append(int(now));
            ++now;
        }
    }
    // From the end, so the rows still to remove keep their numbers.
    for (qsizetype last = m_rows.size() - 1; last >= 0; --last) {
        if (kept.at(last))
            continue;
        qsizetype first = last;
        while (first > 0 && !kept.at(first - 1))
            --first;
        beginRemoveRows({}, int(first), int(last));
        // m_items stays the old list during the removals, as the remaining positions still refer
        // to it.
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        // The loop's own decrement then steps to the kept row before this run.
        last = first;
    }
    m_items = change.items;
    m_rows = change.rows;
    m_ascending = std::is_sorted(m_rows.cbegin(), m_rows.cend());
    // These are row numbers of the new list, correct only now that the removals are done and both
    // members are replaced.
    for (int row : std::as_const(changed))
        rowChanged(row);
    return true;
}

bool ResultsModel::insertNew(const Change &change)
{
    const std::optional<QList<bool>> embedded =
        embedding(m_rows.size(), change.rows.size(), maximumRuns, [&](qsizetype before, qsizetype now) {
            return change.sameItems ? change.rows.at(now) == m_rows.at(before)
                                    : sameItem(change.items.at(change.rows.at(now)), m_items.at(m_rows.at(before)));
        });
    if (!embedded)
        return false;
    const QList<bool> &present = *embedded;
    const Runs runs = runsOf(present);
    if (!announceable(runs, change.rows.size()))
        return false;
    // The listed sounds first point into the new list; those the library changed change their
    // rows once the list is in place.
    QList<int> changed;
    if (!change.sameItems) {
        qsizetype before = 0;
        for (qsizetype now = 0; now < change.rows.size(); ++now) {
            if (!present.at(now))
                continue;
            if (m_items.at(m_rows.at(before)) != change.items.at(change.rows.at(now)))
                changed.append(int(now));
            // Overwritten only after the comparison above has read the old position. For the same
            // reason m_items is replaced after the loop; no signal is emitted in between, so no
            // view sees positions of one list used with the other.
            m_rows[before++] = change.rows.at(now);
        }
        m_items = change.items;
    }
    // In order: the rows before each run already match the new list.
    for (qsizetype first = 0; first < change.rows.size(); ++first) {
        if (present.at(first))
            continue;
        qsizetype last = first;
        while (last + 1 < change.rows.size() && !present.at(last + 1))
            ++last;
        // Old A D becoming A B C D E inserts rows 1 to 2, then row 4. Since earlier runs are
        // already in place, a run's position in the new list is also its row in the model.
        beginInsertRows({}, int(first), int(last));
        // The zeros only make room: the real positions are copied over them before endInsertRows
        // lets the views read the rows.
        m_rows.insert(first, last - first + 1, 0);
        std::copy(change.rows.cbegin() + first, change.rows.cbegin() + last + 1, m_rows.begin() + first);
        endInsertRows();
        first = last;
    }
    // The contents are already equal; assigning shares the storage of the new list.
    m_rows = change.rows;
    m_ascending = std::is_sorted(m_rows.cbegin(), m_rows.cend());
    for (int row : std::as_const(changed))
        rowChanged(row);
    return true;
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
    // Goes through the whole list without stopping at a match, since an id may be listed in more
    // than one row.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_items.at(m_rows.at(i)).id == id)
            rowChanged(int(i));
    }
}

void ResultsModel::setShowsDetail(bool shows)
{
    if (shows == m_showsDetail)
        return;
    m_showsDetail = shows;
    // Only the name column shows the detail line. An empty list is left out because its last row
    // would be -1, which has no valid index.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, name), index(int(m_rows.size()) - 1, name));
}

QMimeData *ResultsModel::dragItem(int row) const
{
    const Sound *item = sound(row);
    if (!item)
        return nullptr;
    // Created without a parent: the caller takes ownership.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(item->existingPath())});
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
    // Turns away invalid indexes, those of another model and rows out of range, since at() below
    // requires a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Sound &sound = m_items.at(m_rows.at(index.row()));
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
        case duration:
            return durationText(sound.facts);
        case location:
            return sound.facts.folder.value_or(QString());
        }
        return {};
    case Qt::ToolTipRole:
        // The location cell shows a short folder, so its tooltip gives the full one; without a
        // known folder it falls back to the name like the other columns.
        if (index.column() == location && sound.facts.folder)
            return folderPath(sound);
        return sound.name;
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
        // Other columns get an empty detail, as does the name column while the detail line is off.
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
        return sound.existingPath();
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
    // ItemNeverHasChildren matches rowCount, which is 0 under a valid parent, and spares views
    // from asking.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList ResultsModel::mimeTypes() const
{
    // Has to name the format that setUrls in dragItem provides.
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
    // Copy only, so a drop target is not offered a move of the library's file.
    return Qt::CopyAction;
}
