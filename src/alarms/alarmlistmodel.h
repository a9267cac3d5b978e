#pragma once
// The rows of the alarm window ("报警信息"): one row per raised alarm, or per vehicle and alarm
// text when rows are reused, each with a check box. Rows added or changed within a tenth of a
// second reach the views as one notice. Main thread only.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <memory>
#include <vector>

struct VehicleRecord;

struct AlarmRow
{
    quint64 id = 0; // stable while the row lives
    QString plate;
    QString deviceNo;
    QDateTime reportTime;
    QString alarm;
    bool cancelled = false;
    int count = 0;
    QString driverInfo;
    QString groupName;
    QString place;
    double speed = 0;
    double lon = 0;
    double lat = 0;
    QDateTime raisedAt;
    bool checked = false;
    int position = -1; // row in the model; -1 while not yet shown
};

class AlarmListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Serial,
        Plate,
        ReportTime,
        Alarm,
        Count,
        DriverInfo,
        Speed,
        HiddenPlace,
        Group,
        Place,
        ColumnCount
    };
    static QString caption(int column);
    static int width(int column);
    static int displayPosition(int column);
    static bool sortable(int column); // all but 0, 6, 7 and 9
    static constexpr int FlushMs = 100;

    explicit AlarmListModel(QObject *parent = nullptr);
    ~AlarmListModel() override;

    // Copies the vehicle into a row: the row of the same device and alarm text when reuse is
    // on and there is one, else a new row. Returns the row (shown at the next flush).
    const AlarmRow *add(const VehicleRecord &vehicle, bool reuseRows);
    // Sends the pending rows and changes to the views now.
    void flush();

    int count() const; // rows, pending ones included
    const AlarmRow *row(int position) const;
    const AlarmRow *rowById(quint64 id) const;
    QString cellText(const AlarmRow &row, int column) const;

    // Cancelled marks ("_已解除").
    void setCancelled(int position);
    void setDeviceCancelled(const QString &deviceNo);
    // "全选"
    void setAllChecked(bool checked);
    QList<const AlarmRow *> checkedRows() const;
    // "全部清除"
    void clearRows();
    // A looked-up place text; the row may be gone by then.
    void setPlace(quint64 rowId, const QString &place);

    // Header click: a new column keeps the direction, the same column flips it.
    void sortBy(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // Header and rows of the export, without line ends.
    QStringList csvLines() const;
    bool exportCsv(const QString &path) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void checkedChanged();

private:
    static QString key(const QString &deviceNo, const QString &alarm);
    void changed(AlarmRow *row);
    void scheduleFlush();
    void renumber();

    std::vector<std::unique_ptr<AlarmRow>> m_rows; // list order; the tail is still pending
    int m_shown = 0; // rows the views know of
    QHash<QString, AlarmRow *> m_index;
    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    bool m_flushScheduled = false;
    quint64 m_nextId = 1;
    int m_sortColumn = -1;
    bool m_descending = false;
};
