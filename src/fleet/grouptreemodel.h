#pragma once
// The group tree as an item model: groups and their vehicles with three-state check boxes.
#include "fleet/vehiclerecord.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <vector>

class FleetModel;

class GroupTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        NodeRole = Qt::UserRole + 1, // GroupNode*
        HiddenRole, // bool: empty group hidden from this user
    };
    enum Image { GroupImage, GoodsImage, PassengerImage };

    explicit GroupTreeModel(FleetModel *fleet, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    GroupNode *nodeAt(const QModelIndex &index) const;
    QModelIndex indexOf(const GroupNode *node) const;

    // name[N辆] for groups with vehicles; plate[status] and (4G) for vehicles.
    static QString entryText(const GroupNode &node);
    static Image imageOf(const GroupNode &node);
    QIcon icon(Image image) const;

Q_SIGNALS:
    // Group visibility may have changed: views re-apply HiddenRole.
    void hiddenGroupsChanged();

private:
    void onEntriesChanged(const std::vector<GroupNode *> &changed);
    void beginLayout();
    void endLayout();

    FleetModel *m_fleet;
    QModelIndexList m_savedIndexes;
    std::vector<GroupNode *> m_savedNodes;
    bool m_moving = false;
    mutable QIcon m_icons[3]; // drawn on first use, gone with the model (not after the app)
};
