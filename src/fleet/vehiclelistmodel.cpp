/*
 * Presents the fleet's vehicles as a flat table and keeps a vector of the shown records in step
 * through the fleet's signals. Appends, removals, clears and layout changes arrive as signal
 * pairs, with Qt's begin and end calls split over the two halves, so a pair must arrive complete
 * and in order. A shown record's viewRow equals its position in m_rows, which turns the way from
 * record to index into a direct lookup. Filters write the records' hidden flags, and the layout
 * signals then rebuild the rows from them.
 */
#include "fleet/vehiclelistmodel.h"

#include "core/gbk.h"
#include "fleet/fleetmodel.h"

#include <QSet>

using namespace vehiclecolumns;

const QColor VehicleListModel::skyBlue(166, 202, 240);

VehicleListModel::VehicleListModel(FleetModel *fleet, QObject *parent)
    : QAbstractTableModel(parent)
    , m_fleet(fleet)
{
    // The row is announced while m_rows still has its old size, because Qt wants the begin call
    // before the data changes; the second signal stores the record and ends the insertion.
    connect(fleet, &FleetModel::vehicleAboutToBeAppended, this, [this] {
        const int row = int(m_rows.size());
        beginInsertRows({}, row, row);
    });
    connect(fleet, &FleetModel::vehicleAppended, this, [this](VehicleRecord *v) {
        v->viewRow = int(m_rows.size());
        m_rows.push_back(v);
        endInsertRows();
    });
    // The row is remembered in m_removing, so the second handler need not touch the record. A
    // hidden vehicle has no row and gives -1, which makes both halves skip the begin and end calls
    // together.
    connect(fleet, &FleetModel::vehicleAboutToBeRemoved, this, [this](VehicleRecord *v) {
        m_removing = indexOf(v).isValid() ? v->viewRow : -1;
        if (m_removing >= 0)
            beginRemoveRows({}, m_removing, m_removing);
    });
    connect(fleet, &FleetModel::vehicleRemoved, this, [this](VehicleRecord *) {
        if (m_removing < 0)
            return;
        m_rows.erase(m_rows.begin() + m_removing);
        // Rows behind the gap move up by one. With A, B, C in rows 0 to 2, removing B leaves C at
        // position 1, so its viewRow must change from 2 to 1 before the views ask again.
        for (size_t i = size_t(m_removing); i < m_rows.size(); ++i)
            m_rows[i]->viewRow = int(i);
        m_removing = -1;
        endRemoveRows();
    });
    connect(fleet, &FleetModel::listLayoutAboutToChange, this, &VehicleListModel::beginLayout);
    connect(fleet, &FleetModel::listLayoutChanged, this, &VehicleListModel::endLayout);
    connect(fleet, &FleetModel::aboutToBeCleared, this, [this] { beginResetModel(); });
    // The pointers are dropped between the begin and end of the reset, so no view reads a row in
    // that time.
    connect(fleet, &FleetModel::cleared, this, [this] {
        m_rows.clear();
        endResetModel();
    });
    connect(fleet, &FleetModel::vehiclesChanged, this, &VehicleListModel::onVehiclesChanged);
    rebuildRows();
}

int VehicleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VehicleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

VehicleRecord *VehicleListModel::vehicleAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

// The record must still exist, since its viewRow is read first. Comparing the pointer in that slot
// rejects a viewRow that no longer matches m_rows, and the result is then an invalid index.
QModelIndex VehicleListModel::indexOf(const VehicleRecord *vehicle, int column) const
{
    if (!vehicle || vehicle->viewRow < 0 || vehicle->viewRow >= int(m_rows.size())
        || m_rows[size_t(vehicle->viewRow)] != vehicle)
        return {};
    return index(vehicle->viewRow, column);
}

void VehicleListModel::applyClock(VehicleRecord *v, qint64 nowMsecs)
{
    if (FleetModel::isStale(v->reportTime, nowMsecs) && v->status != u"离线")
        v->status = QStringLiteral("离线");
}

// The order of the tests sets the priority: an offline or invalid vehicle is sky blue even with an
// alarm text, yellow needs an alarm other than the normal one, and the rest are green.
QColor VehicleListModel::statusDotColor(const VehicleRecord &v)
{
    if (v.status == u"无效" || v.status == u"离线")
        return skyBlue;
    if (!v.alarm.isEmpty() && v.alarm != u"正常")
        return QColor(255, 255, 0);
    return QColor(0, 128, 0);
}

QVariant VehicleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    VehicleRecord *v = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // The serial number is the position on screen, counted from 1, so it belongs to the row
        // and not to the vehicle.
        return cellText(*v, index.column(), index.row() + 1);
    case Qt::ForegroundRole:
        // The offline state follows the clock whenever a row is drawn.
        applyClock(v, QDateTime::currentMSecsSinceEpoch());
        if (v->status == u"无效" || v->status == u"离线")
            return skyBlue;
        return {};
    case StatusDotRole:
        applyClock(v, QDateTime::currentMSecsSinceEpoch());
        return statusDotColor(*v);
    case Qt::TextAlignmentRole:
        return centred(index.column()) ? int(Qt::AlignCenter)
                                       : int(Qt::AlignLeft | Qt::AlignVCenter);
    case VehicleRole:
        return QVariant::fromValue(v);
    default:
        return {};
    }
}

QVariant VehicleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return caption(section);
    case Qt::ToolTipRole: {
        const QString hint = headerHint(section);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags VehicleListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

void VehicleListModel::sort(int column, Qt::SortOrder order)
{
    m_fleet->sortVehicles(column, order == Qt::DescendingOrder);
}

// With no sort column yet, a click on column 3 sorts it ascending, a second click descending, and
// a click on column 5 then sorts that one descending too.
void VehicleListModel::headerClicked(int column)
{
    if (column == SerialNo || column < 0 || column >= ColumnCount)
        return;
    if (column == m_sortColumn)
        m_descending = !m_descending;
    else
        m_sortColumn = column;
    m_fleet->sortVehicles(m_sortColumn, m_descending);
}

// Sets the hidden flag of every vehicle afresh, so it replaces whatever an earlier filter or
// showOnly left. The flags change between the begin and end of the layout change, because
// beginLayout must still see the old rows.
void VehicleListModel::applyFilter(const QString &unit, int stateIndex)
{
    const bool allUnits = unit == u"全部";
    m_fleet->beginListLayoutChange();
    for (VehicleRecord *v : m_fleet->vehicles()) {
        if (!allUnits && v->groupName != unit) {
            v->hidden = true;
            continue;
        }
        v->hidden = false;
        if (stateIndex == 2)
            continue;
        const bool offline = v->status == u"离线";
        // Index 0 keeps whatever is not offline, invalid vehicles included. An offline vehicle
        // with index 1 gets hidden = false, with index 0 hidden = true.
        v->hidden = offline ? stateIndex != 1 : stateIndex != 0;
    }
    m_fleet->endListLayoutChange();
}

// Both sides are case-folded, so a number matches however its letters are written. Numbers that
// match no vehicle have no effect.
void VehicleListModel::showOnly(const QStringList &deviceNos)
{
    QSet<QString> wanted;
    for (const QString &d : deviceNos)
        wanted.insert(d.toCaseFolded());
    m_fleet->beginListLayoutChange();
    for (VehicleRecord *v : m_fleet->vehicles())
        v->hidden = !wanted.isEmpty() && !wanted.contains(v->deviceNo.toCaseFolded());
    m_fleet->endListLayoutChange();
}

void VehicleListModel::beginLayout()
{
    // The signal goes out before the indexes are collected, because views may create persistent
    // indexes in response and those must be saved as well.
    Q_EMIT layoutAboutToBeChanged();
    m_savedIndexes = persistentIndexList();
    m_savedTargets.clear();
    m_savedTargets.reserve(size_t(m_savedIndexes.size()));
    for (const QModelIndex &p : std::as_const(m_savedIndexes))
        m_savedTargets.emplace_back(vehicleAt(p.row()), p.column());
}

void VehicleListModel::endLayout()
{
    rebuildRows();
    QModelIndexList from, to;
    from.reserve(m_savedIndexes.size());
    to.reserve(m_savedIndexes.size());
    for (qsizetype i = 0; i < m_savedIndexes.size(); ++i) {
        from.append(m_savedIndexes[i]);
        // Selections follow the vehicle, not the row: an index saved at row 5, column 2 becomes
        // row 1, column 2 if its vehicle moved there. A vehicle that is now hidden yields an
        // invalid index, which drops it.
        to.append(indexOf(m_savedTargets[size_t(i)].first, m_savedTargets[size_t(i)].second));
    }
    changePersistentIndexList(from, to);
    m_savedIndexes.clear();
    m_savedTargets.clear();
    Q_EMIT layoutChanged();
}

void VehicleListModel::rebuildRows()
{
    m_rows.clear();
    for (VehicleRecord *v : m_fleet->vehicles()) {
        if (v->hidden) {
            v->viewRow = -1;
        } else {
            v->viewRow = int(m_rows.size());
            m_rows.push_back(v);
        }
    }
}

void VehicleListModel::onVehiclesChanged(const std::vector<VehicleRecord *> &changed)
{
    // One range per tick: the view repaints what is on screen anyway.
    int lo = INT_MAX, hi = -1;
    for (const VehicleRecord *v : changed) {
        if (v->viewRow >= 0) {
            lo = std::min(lo, v->viewRow);
            hi = std::max(hi, v->viewRow);
        }
    }
    // Changes in rows 3 and 40 are reported as the range 3 to 40. Hidden vehicles have viewRow -1
    // and are passed over; if no shown one changed, hi stays -1 and nothing is emitted.
    if (hi >= 0)
        Q_EMIT dataChanged(index(lo, 0), index(hi, ColumnCount - 1));
}

QByteArray VehicleListModel::csv() const
{
    QString text;
    for (int c = 0; c < ColumnCount; ++c)
        text += u'"' + caption(c) + QStringLiteral("\",");
    text += QStringLiteral("\r\n");
    // Counts hidden vehicles too, so while a filter is on these numbers can differ from those on
    // screen.
    int serial = 0;
    for (const VehicleRecord *v : m_fleet->vehicles()) {
        ++serial;
        // Values get a space inside each quote, captions do not, and every cell ends with a comma,
        // so each line closes with one as well.
        for (int c = 0; c < ColumnCount; ++c)
            text += QStringLiteral("\" ") + cellText(*v, c, serial) + QStringLiteral(" \",");
        text += QStringLiteral("\r\n");
    }
    return gbk::encode(text);
}
