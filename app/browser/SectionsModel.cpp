/*
 * Serves the sections to the sidebar's views as a table whose rows are set once, in the
 * constructor. Only the counts change afterwards, through setCounts(), which reports each changed
 * row by itself. data() answers with the name, the formatted count, the symbol or the cell kind,
 * depending on the role asked for.
 */
#include "SectionsModel.h"

#include "BrowserCell.h"
#include "SoundFilter.h"

SectionsModel::SectionsModel(QList<Section> sections, QObject *parent)
    : QAbstractTableModel(parent), m_sections(std::move(sections))
{
}

QStringList SectionsModel::names() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

void SectionsModel::setCounts(const QList<qint64> &counts)
{
    // Stops at the shorter list: two counts against eight sections touch rows 0 and 1, and surplus
    // counts are ignored.
    for (qsizetype row = 0; row < counts.size() && row < m_sections.size(); ++row) {
        // An unchanged count sends no signal, so views have nothing to update for it.
        if (m_sections.at(row).count == counts.at(row))
            continue;
        m_sections[row].count = counts.at(row);
        emit dataChanged(index(int(row), 0), index(int(row), 0));
    }
}

int SectionsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : int(m_sections.size());
}

int SectionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant SectionsModel::data(const QModelIndex &index, int role) const
{
    // Also turns away a row past the end or another model's index, which at() below could not
    // take.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Section &section = m_sections.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
    case BrowserCell::nameRole:
        return section.name;
    case BrowserCell::countRole:
        return SoundFilter::formatCount(section.count);
    case BrowserCell::symbolRole:
        return section.symbol;
    case BrowserCell::kindRole:
        return int(BrowserCell::Kind::section);
    default:
        return {};
    }
}

QVariant SectionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return QStringLiteral("分类");
    return {};
}

Qt::ItemFlags SectionsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
