#pragma once
// The vehicle list as an item model: one row per shown vehicle, the 26 columns of
// vehiclecolumns; rows hidden by the filters are left out.
#include "fleet/vehiclecolumns.h"
#include "fleet/vehiclerecord.h"

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

class FleetModel;

class VehicleListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles {
        VehicleRole = Qt::UserRole + 1, // VehicleRecord*
        StatusDotRole, // QColor of the status dot (marks stale vehicles offline)
    };

    explicit VehicleListModel(FleetModel *fleet, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    FleetModel *fleet() const { return m_fleet; }
    VehicleRecord *vehicleAt(int row) const;
    QModelIndex indexOf(const VehicleRecord *vehicle, int column = 0) const;

    // Header click: the same column flips the direction, another one becomes the sort column
    // with the direction kept; the serial number column does nothing.
    void headerClicked(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // Unit box text ("全部" for all) and state box index (0 online, 1 offline, 2 no filter).
    void applyFilter(const QString &unit, int stateIndex);
    // Shows the vehicles with these device numbers only; all of them when the list is empty.
    void showOnly(const QStringList &deviceNos);

    // The export file: GBK, CR LF, every column and every vehicle (hidden ones included).
    QByteArray csv() const;

    // Offline when stale, as painting does; returns the record's status afterwards.
    static void applyClock(VehicleRecord *v, qint64 nowMsecs);
    static QColor statusDotColor(const VehicleRecord &v);
    static const QColor skyBlue;

private:
    void onVehiclesChanged(const std::vector<VehicleRecord *> &changed);
    void beginLayout();
    void endLayout();
    void rebuildRows();

    FleetModel *m_fleet;
    std::vector<VehicleRecord *> m_rows;
    QModelIndexList m_savedIndexes;
    std::vector<std::pair<VehicleRecord *, int>> m_savedTargets;
    int m_sortColumn = -1;
    int m_removing = -1;
    bool m_descending = false;
};
