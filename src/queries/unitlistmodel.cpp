/*
 * Offers units as a flat list model: the label for display and editing, the id under Qt::UserRole.
 * of() fills it once from the fleet; a later unit takes insertRows() for an empty row and then
 * setData() for its name and id.
 */
#include "queries/unitlistmodel.h"

UnitListModel *UnitListModel::of(const FleetModel *fleet, QObject *parent)
{
    auto *m = new UnitListModel(parent);
    if (fleet)
        m->m_units = records::unitChoices(*fleet);
    return m;
}

int UnitListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_units.size());
}

QVariant UnitListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const records::UnitChoice &u = m_units[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return u.label();
    case Qt::UserRole:
        return u.id;
    default:
        return {};
    }
}

bool UnitListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    records::UnitChoice &u = m_units[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        u.name = value.toString();
        // A unit named here stands at the top level, so its label gets depth 0.
        u.depth = 0;
    } else if (role == Qt::UserRole) {
        u.id = value.toString();
    } else {
        return false;
    }
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

bool UnitListModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // row may equal the size, which appends: with 3 units, row 3 is accepted and row 4 refused.
    if (parent.isValid() || row < 0 || row > m_units.size() || count < 1)
        return false;
    // The last row is inclusive, hence the -1.
    beginInsertRows(parent, row, row + count - 1);
    m_units.insert(row, count, records::UnitChoice {});
    endInsertRows();
    return true;
}
