/*
 * Shows section names read from a list held by reference, which must outlive the model. The count
 * text is not stored but asked for whenever a view reads Qt::UserRole, so announcing changed data
 * is enough to refresh it. No row insertion, removal or reset is ever announced here.
 */
#include "SectionsModel.h"

SectionsModel::SectionsModel(const QStringList &sections, QObject *parent)
    : QAbstractTableModel(parent), m_sections(sections)
{
}

void SectionsModel::redraw()
{
    // An empty list has no last row to name, so nothing is sent.
    if (!m_sections.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_sections.size()) - 1, 0));
}

int SectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sections.size());
}

int SectionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant SectionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_sections.at(index.row());
    case Qt::UserRole:
        // Until the callback is set, each row has an empty count.
        return countText ? countText(index.row()) : QString();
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
