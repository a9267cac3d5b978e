/*
 * Holds the alarm rows behind a Qt table and passes them to the view in batches. add() fills or
 * creates a row and changed() widens a dirty range, but the view hears of either only when flush()
 * runs, from a timer or ahead of sorting and check-all. Until then a new row is in m_rows but not
 * within m_shown, the row count the view sees. m_index points at rows that m_rows owns, so both
 * must be cleared together.
 */
#include "alarms/alarmlistmodel.h"

#include "core/csvwriter.h"
#include "core/formatting.h"
#include "fleet/vehiclecolumns.h"
#include "fleet/vehiclerecord.h"

#include <QTimer>
#include <algorithm>

namespace {
struct ColumnSpec
{
    const char16_t *caption;
    int position;
    int width;
};
// Entries stand in logical column order, and the first number is the place on screen: the ninth
// entry has 2, so displayPosition(8) returns 2.
const ColumnSpec columns[AlarmListModel::ColumnCount] = {
    {u"序号", 0, 60},
    {u"车牌", 1, 80},
    {u"更新时间", 3, 120},
    {u"警情", 4, 120},
    {u"次数", 5, 50},
    {u"随车电话", 6, 60},
    {u"速度", 7, 60},
    {u"位置", 8, 300},
    {u"单位", 2, 100},
    {u"位置", 9, 300},
};
bool valid(int c)
{
    return c >= 0 && c < AlarmListModel::ColumnCount;
}
} // namespace

QString AlarmListModel::caption(int c)
{
    return valid(c) ? QString::fromUtf16(columns[c].caption) : QString();
}

int AlarmListModel::width(int c)
{
    return valid(c) ? columns[c].width : 50;
}

int AlarmListModel::displayPosition(int c)
{
    return valid(c) ? columns[c].position : c;
}

bool AlarmListModel::sortable(int c)
{
    return valid(c) && c != Serial && c != Speed && c != HiddenPlace && c != Place;
}

AlarmListModel::AlarmListModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

AlarmListModel::~AlarmListModel() = default;

// The separator keeps the parts apart, so "12" with "3x" can't match "123" with "x". The device
// number is folded to lower case, the alarm text is not.
QString AlarmListModel::key(const QString &deviceNo, const QString &alarm)
{
    return deviceNo.toLower() + u'\x1f' + alarm;
}

// With reuseRows a repeat of the same device and alarm text updates its row and raises the count;
// without it each report gets a new row. The returned pointer is valid until clearRows().
const AlarmRow *AlarmListModel::add(const VehicleRecord &v, bool reuseRows)
{
    AlarmRow *r = nullptr;
    if (reuseRows)
        r = m_index.value(key(v.deviceNo, v.alarm));
    if (!r) {
        auto row = std::make_unique<AlarmRow>();
        // clearRows() doesn't reset the counter, so an id kept from before a clear can't match a
        // later row.
        row->id = m_nextId++;
        // The row lives on the heap, so this pointer stays good when m_rows grows or is sorted.
        r = row.get();
        m_rows.push_back(std::move(row));
        // The index keeps the latest row of a device and alarm text.
        m_index.insert(key(v.deviceNo, v.alarm), r);
    }
    r->plate = v.plate;
    r->deviceNo = v.deviceNo;
    r->reportTime = v.reportTime;
    r->alarm = v.alarm;
    r->driverInfo = v.driverInfo;
    r->groupName = v.groupName;
    r->place = v.place;
    r->speed = v.speed;
    r->lon = v.lon;
    r->lat = v.lat;
    ++r->count;
    r->raisedAt = QDateTime::currentDateTime();
    changed(r);
    return r;
}

// A row without a position is not marked, because its insertion will show its latest values. The
// marks form one span: changes at 3 and 40 announce rows 3 to 40.
void AlarmListModel::changed(AlarmRow *r)
{
    if (r->position >= 0) {
        m_dirtyFirst = m_dirtyFirst < 0 ? r->position : std::min(m_dirtyFirst, r->position);
        m_dirtyLast = std::max(m_dirtyLast, r->position);
    }
    scheduleFlush();
}

void AlarmListModel::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // At most ten notices a second: a burst of alarms repaints the list, not every alarm.
    QTimer::singleShot(FlushMs, this, &AlarmListModel::flush);
}

void AlarmListModel::flush()
{
    m_flushScheduled = false;
    if (m_dirtyFirst >= 0) {
        const int first = m_dirtyFirst;
        const int last = m_dirtyLast;
        // Reset before the signal, so a change made by a receiver starts a new span instead of
        // being lost.
        m_dirtyFirst = m_dirtyLast = -1;
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    }
    const int total = int(m_rows.size());
    if (total > m_shown) {
        // With 5 rows shown and 8 held, rows 5 to 7 are inserted. Qt expects the row count to
        // change between the begin and end calls, so m_shown is set there.
        beginInsertRows({}, m_shown, total - 1);
        for (int i = m_shown; i < total; ++i)
            m_rows[size_t(i)]->position = i;
        m_shown = total;
        endInsertRows();
    }
}

int AlarmListModel::count() const
{
    return int(m_rows.size());
}

const AlarmRow *AlarmListModel::row(int position) const
{
    return position >= 0 && position < int(m_rows.size()) ? m_rows[size_t(position)].get()
                                                          : nullptr;
}

const AlarmRow *AlarmListModel::rowById(quint64 id) const
{
    for (const auto &r : m_rows) {
        if (r->id == id)
            return r.get();
    }
    return nullptr;
}

QString AlarmListModel::cellText(const AlarmRow &r, int column) const
{
    switch (column) {
    case Serial:
        // The number follows the current position, not the alarm, so sorting renumbers the list.
        return QString::number((r.position >= 0 ? r.position : 0) + 1);
    case Plate:
        return r.plate;
    case ReportTime:
        return vehiclecolumns::timeText(r.reportTime);
    case Alarm:
        return r.cancelled ? r.alarm + QStringLiteral("_已解除") : r.alarm;
    case Count:
        return QString::number(r.count);
    case DriverInfo:
        return r.driverInfo;
    case Speed:
        return fmt::fixed2(r.speed);
    case HiddenPlace:
    case Place:
        return r.place;
    case Group:
        return r.groupName;
    default:
        return {};
    }
}

void AlarmListModel::setCancelled(int position)
{
    if (position < 0 || position >= int(m_rows.size()))
        return;
    AlarmRow *r = m_rows[size_t(position)].get();
    if (!r->cancelled) {
        r->cancelled = true;
        changed(r);
    }
}

void AlarmListModel::setDeviceCancelled(const QString &deviceNo)
{
    for (const auto &r : m_rows) {
        if (!r->cancelled && r->deviceNo.compare(deviceNo, Qt::CaseInsensitive) == 0) {
            r->cancelled = true;
            changed(r.get());
        }
    }
}

void AlarmListModel::setAllChecked(bool checked)
{
    // Brings waiting rows into the view first, so the single notice below covers them too.
    flush();
    for (const auto &r : m_rows)
        r->checked = checked;
    if (m_shown > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_shown - 1, 0), {Qt::CheckStateRole});
    Q_EMIT checkedChanged();
}

// The pointers belong to the model and are dangling after clearRows(). Rows still waiting for a
// flush are included.
QList<const AlarmRow *> AlarmListModel::checkedRows() const
{
    QList<const AlarmRow *> out;
    for (const auto &r : m_rows) {
        if (r->checked)
            out.append(r.get());
    }
    return out;
}

void AlarmListModel::clearRows()
{
    beginResetModel();
    m_rows.clear();
    // A stale entry would make the next add() with reuseRows write into a deleted row.
    m_index.clear();
    m_shown = 0;
    m_dirtyFirst = m_dirtyLast = -1;
    endResetModel();
}

// Goes by id because sorting may have moved the row since the caller noted it; an id that is gone
// is ignored.
void AlarmListModel::setPlace(quint64 rowId, const QString &place)
{
    for (const auto &r : m_rows) {
        if (r->id == rowId) {
            r->place = place;
            changed(r.get());
            return;
        }
    }
}

// The same column again turns the direction round; another column keeps the current direction.
void AlarmListModel::sortBy(int column)
{
    if (!valid(column) || column == Serial)
        return;
    if (column == m_sortColumn)
        m_descending = !m_descending;
    m_sortColumn = column;
    // Every row must be shown before sorting. Otherwise a waiting row could move in among the
    // first m_shown and be taken for one the view already has.
    flush();
    using Ptr = std::unique_ptr<AlarmRow>;
    const auto order = [this](auto less) {
        // Descending swaps the arguments instead of negating the result, so equal rows keep their
        // order and the comparison stays strict, as std::stable_sort requires.
        std::stable_sort(m_rows.begin(), m_rows.end(),
            [&](const Ptr &a, const Ptr &b) { return m_descending ? less(*b, *a) : less(*a, *b); });
    };
    const auto byText = [&](QString AlarmRow::*field) {
        // Keys once per row: GBK bytes with ASCII letters folded.
        QHash<const AlarmRow *, QByteArray> keys;
        keys.reserve(qsizetype(m_rows.size()));
        for (const auto &r : m_rows)
            keys.insert(r.get(), vehiclecolumns::textKey((*r).*field));
        order([&](const AlarmRow &a, const AlarmRow &b) {
            return vehiclecolumns::compareKeys(keys.value(&a), keys.value(&b)) < 0;
        });
    };
    Q_EMIT layoutAboutToBeChanged();
    // The selection and the current row follow their alarm, not the row number: "单车解除"
    // and "车辆属性" act on what is selected.
    const QModelIndexList saved = persistentIndexList();
    std::vector<std::pair<const AlarmRow *, int>> targets;
    targets.reserve(size_t(saved.size()));
    for (const QModelIndex &p : saved)
        targets.emplace_back(row(p.row()), p.column());
    switch (column) {
    case Plate:
        byText(&AlarmRow::plate);
        break;
    case Alarm:
        byText(&AlarmRow::alarm);
        break;
    case DriverInfo:
        byText(&AlarmRow::driverInfo);
        break;
    case Group:
        byText(&AlarmRow::groupName);
        break;
    case ReportTime:
        order([](const AlarmRow &a, const AlarmRow &b) { return a.reportTime < b.reportTime; });
        break;
    case Count:
        order([](const AlarmRow &a, const AlarmRow &b) { return a.count < b.count; });
        break;
    default:
        break; // the other columns keep the order
    }
    // The new positions must be in place before the saved indexes are mapped to them.
    renumber();
    QModelIndexList moved;
    moved.reserve(saved.size());
    for (const auto &[r, c] : targets)
        moved.append(r && r->position >= 0 ? index(r->position, c) : QModelIndex());
    changePersistentIndexList(saved, moved);
    Q_EMIT layoutChanged();
}

void AlarmListModel::renumber()
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        m_rows[size_t(i)]->position = i < m_shown ? i : -1;
}

QStringList AlarmListModel::csvLines() const
{
    QStringList lines;
    QString header;
    for (int c = 0; c < ColumnCount; ++c)
        header += u'"' + caption(c) + QStringLiteral("\",");
    lines.append(header);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        // Works on a copy, so a row the view has not received yet still gets its own serial
        // number; cellText would give 1 for a negative position.
        AlarmRow r = *m_rows[size_t(i)];
        r.position = i;
        QString line;
        for (int c = 0; c < ColumnCount; ++c)
            line += u'"' + cellText(r, c) + QStringLiteral("\",");
        lines.append(line);
    }
    return lines;
}

bool AlarmListModel::exportCsv(const QString &path) const
{
    CsvWriter writer(path);
    for (const QString &line : csvLines()) {
        if (!writer.writeLine(line))
            return false;
    }
    // The result of closing counts as well, so true means that every line and the close succeeded.
    return writer.close();
}

int AlarmListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, and rows waiting for a flush are not counted, as the view has not
    // been told of them.
    return parent.isValid() ? 0 : m_shown;
}

int AlarmListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown)
        return {};
    const AlarmRow &r = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(r, index.column());
    case Qt::CheckStateRole:
        if (index.column() == Serial)
            return r.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ReportTime)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

bool AlarmListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check box in the serial column can be edited, matching the flag set in flags().
    if (!index.isValid() || index.row() >= m_shown || index.column() != Serial
        || role != Qt::CheckStateRole)
        return false;
    m_rows[size_t(index.row())]->checked = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT checkedChanged();
    return true;
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return caption(section);
    return {};
}

Qt::ItemFlags AlarmListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Serial)
        f |= Qt::ItemIsUserCheckable;
    return f;
}
