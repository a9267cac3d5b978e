#pragma once
// The unit list of the record and user windows: the units of the group tree in tree order, each
// shown by its indented label, its id under Qt::UserRole. Labels are made when asked for, so a
// deep tree costs no more than its names.
#include "queries/records.h"

#include <QAbstractListModel>

class FleetModel;

class UnitListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // The units of the fleet's group tree (none without a fleet).
    static UnitListModel *of(const FleetModel *fleet, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // A unit added by a window (a new unit at the top level): its name and id.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;

private:
    QList<records::UnitChoice> m_units;
};
