/*
 * Presents the fleet's group tree to Qt's views without keeping a copy: each index carries a
 * GroupNode pointer, and rows, parents and children are read from the nodes and the fleet model.
 * Structural edits arrive as pairs of signals, one before and one after the change, which become
 * the matching begin and end calls; a move that Qt refuses is shown as a layout change. Value
 * changes arrive as lists of entries and leave as dataChanged. Clicks on check boxes go the other
 * way, into the fleet model, and come back through that same path.
 */
#include "fleet/grouptreemodel.h"

#include "fleet/fleetmodel.h"
#include "fleet/vehiclelistmodel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <unordered_map>

GroupTreeModel::GroupTreeModel(FleetModel *fleet, QObject *parent)
    : QAbstractItemModel(parent)
    , m_fleet(fleet)
{
    // Needs the signal before the entry joins its parent's children, because Qt requires the begin
    // call while rowCount still gives the old number.
    connect(fleet, &FleetModel::treeEntryAboutToBeAdded, this,
        [this](GroupNode *parentNode, int row) { beginInsertRows(indexOf(parentNode), row, row); });
    connect(fleet, &FleetModel::treeEntryAdded, this, [this](GroupNode *) { endInsertRows(); });
    connect(fleet, &FleetModel::treeEntryAboutToBeRemoved, this,
        [this](GroupNode *parentNode, int row) { beginRemoveRows(indexOf(parentNode), row, row); });
    connect(fleet, &FleetModel::treeEntryRemoved, this, [this] { endRemoveRows(); });
    connect(fleet, &FleetModel::treeEntryAboutToBeMoved, this,
        [this](GroupNode *node, GroupNode *newParent, int newRow) {
            // beginMoveRows takes the target row as counted before the move and refuses a move
            // that changes nothing or leads into the entry's own subtree. Under one parent, row 1
            // moved to 1 or 2 is refused. The result is kept because the closing call must match
            // what was opened here.
            m_moving = beginMoveRows(
                indexOf(node->parent), node->row, node->row, indexOf(newParent), newRow);
            if (!m_moving)
                beginLayout(); // not a move Qt can describe: a layout change instead
        });
    connect(fleet, &FleetModel::treeEntryMoved, this, [this] {
        if (m_moving)
            endMoveRows();
        else
            endLayout();
    });
    connect(fleet, &FleetModel::treeLayoutAboutToChange, this, &GroupTreeModel::beginLayout);
    connect(fleet, &FleetModel::treeLayoutChanged, this, &GroupTreeModel::endLayout);
    connect(fleet, &FleetModel::aboutToBeCleared, this, [this] { beginResetModel(); });
    connect(fleet, &FleetModel::cleared, this, [this] {
        endResetModel();
        Q_EMIT hiddenGroupsChanged();
    });
    connect(fleet, &FleetModel::treeEntriesChanged, this, &GroupTreeModel::onEntriesChanged);
}

GroupNode *GroupTreeModel::nodeAt(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<GroupNode *>(index.internalPointer()) : nullptr;
}

QModelIndex GroupTreeModel::indexOf(const GroupNode *node) const
{
    // Trusts node->row, so the row numbers must be current whenever an index is built. Null gives
    // the invalid index, which stands for the top level.
    return node ? createIndex(node->row, 0, const_cast<GroupNode *>(node)) : QModelIndex();
}

QModelIndex GroupTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    // An invalid parent becomes nullptr here, for which the fleet returns the top-level list.
    const auto &children = m_fleet->childrenOf(nodeAt(parent));
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, children[size_t(row)]);
}

QModelIndex GroupTreeModel::parent(const QModelIndex &child) const
{
    const GroupNode *node = nodeAt(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int GroupTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(m_fleet->childrenOf(nodeAt(parent)).size());
}

int GroupTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QString GroupTreeModel::entryText(const GroupNode &node)
{
    if (node.isGroup) {
        // A group named A with 12 vehicles reads A[12辆]; at zero the bare name is shown.
        if (node.vehicleCount > 0)
            return node.name + u'[' + QString::number(node.vehicleCount) + QStringLiteral("辆]");
        return node.name;
    }
    QString text = node.name + u'[' + node.status + u']';
    if (!node.videoNo.isEmpty())
        text += QStringLiteral("(4G)");
    return text;
}

GroupTreeModel::Image GroupTreeModel::imageOf(const GroupNode &node)
{
    if (node.isGroup)
        return GroupImage;
    // Any value but "1", an empty one included, gets the goods picture.
    return node.transportKind == u"1" ? PassengerImage : GoodsImage;
}

QIcon GroupTreeModel::icon(Image image) const
{
    // Drawn once: a folder for groups, a lorry for goods and a bus for passenger transport.
    QIcon *icons = m_icons;
    // A QPixmap needs a QGuiApplication. Without one an empty icon is returned and nothing is
    // cached, so a later call can still draw.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    if (icons[image].isNull()) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        if (image == GroupImage) {
            p.setBrush(QColor(240, 200, 80));
            QPainterPath path;
            path.moveTo(1.5, 3.5);
            path.lineTo(6.5, 3.5);
            path.lineTo(8, 5.5);
            path.lineTo(14.5, 5.5);
            path.lineTo(14.5, 13.5);
            path.lineTo(1.5, 13.5);
            path.closeSubpath();
            p.drawPath(path);
        } else if (image == GoodsImage) {
            p.setBrush(QColor(70, 130, 200));
            p.drawRect(QRectF(1.5, 4.5, 8, 7));
            p.setBrush(QColor(220, 80, 60));
            p.drawRect(QRectF(9.5, 6.5, 5, 5));
            p.setBrush(Qt::black);
            p.drawEllipse(QRectF(3, 11, 3, 3));
            p.drawEllipse(QRectF(10.5, 11, 3, 3));
        } else {
            p.setBrush(QColor(60, 170, 90));
            p.drawRoundedRect(QRectF(1.5, 3.5, 13, 8), 2, 2);
            p.setBrush(QColor(220, 240, 255));
            // x takes 3, 7 and 11: three windows.
            for (int x = 3; x < 14; x += 4)
                p.drawRect(QRectF(x, 5, 2.5, 2.5));
            p.setBrush(Qt::black);
            p.drawEllipse(QRectF(3, 11, 3, 3));
            p.drawEllipse(QRectF(10, 11, 3, 3));
        }
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icons[image] = QIcon(pm);
    }
    return icons[image];
}

QVariant GroupTreeModel::data(const QModelIndex &index, int role) const
{
    GroupNode *node = nodeAt(index);
    if (!node)
        return {};
    // The offline state of a vehicle entry follows the clock whenever it is drawn.
    auto applyClock = [node] {
        // Writes to the tree entry even though data() is const, and emits no signal, as this runs
        // while a view is reading.
        if (!node->isGroup
            && FleetModel::isStale(node->reportMsecs, QDateTime::currentMSecsSinceEpoch())
            && node->status != u"离线")
            node->status = QStringLiteral("离线");
    };
    switch (role) {
    case Qt::DisplayRole:
        applyClock();
        return entryText(*node);
    case Qt::DecorationRole:
        return icon(imageOf(*node));
    case Qt::CheckStateRole:
        return int(node->check);
    case Qt::ForegroundRole:
        if (node->isGroup)
            return {};
        // Repeated here because a view may ask for the colour before the text; both then rest on
        // the same status.
        applyClock();
        if (!node->status.isEmpty() && node->status != u"无效" && node->status != u"离线")
            return QColor(Qt::green).darker(130);
        return VehicleListModel::skyBlue;
    case NodeRole:
        return QVariant::fromValue(node);
    case HiddenRole:
        return node->hidden;
    default:
        return {};
    }
}

bool GroupTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    GroupNode *node = nodeAt(index);
    if (!node || role != Qt::CheckStateRole)
        return false;
    const auto state = Qt::CheckState(value.toInt());
    // A partly checked box is only shown, never chosen: a click checks the whole group.
    m_fleet->setCheckState(node, state == Qt::Unchecked ? Qt::Unchecked : Qt::Checked);
    m_fleet->flushChanges();
    return true;
}

Qt::ItemFlags GroupTreeModel::flags(const QModelIndex &index) const
{
    const GroupNode *node = nodeAt(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // Groups never get this flag, even when empty, since they can gain children later.
    if (!node->isGroup)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

void GroupTreeModel::beginLayout()
{
    // Emitted before the list is read, because listeners may create persistent indexes in
    // response, and those must be saved too.
    Q_EMIT layoutAboutToBeChanged();
    m_savedIndexes = persistentIndexList();
    m_savedNodes.clear();
    // Rows and parents may change before endLayout but the pointers do not, so the nodes must stay
    // alive until then.
    for (const QModelIndex &p : std::as_const(m_savedIndexes))
        m_savedNodes.push_back(nodeAt(p));
}

void GroupTreeModel::endLayout()
{
    QModelIndexList from, to;
    for (qsizetype i = 0; i < m_savedIndexes.size(); ++i) {
        from.append(m_savedIndexes[i]);
        // Built from the node's new row and parent, so renumbering has to be finished by now.
        to.append(indexOf(m_savedNodes[size_t(i)]));
    }
    // Must come before layoutChanged, when views start using their persistent indexes again.
    changePersistentIndexList(from, to);
    m_savedIndexes.clear();
    m_savedNodes.clear();
    Q_EMIT layoutChanged();
    Q_EMIT hiddenGroupsChanged();
}

void GroupTreeModel::onEntriesChanged(const std::vector<GroupNode *> &changed)
{
    // Up to 15 entries are announced one by one, which repaints nothing in between.
    if (changed.size() < 16) {
        for (GroupNode *e : changed) {
            const QModelIndex i = indexOf(e);
            Q_EMIT dataChanged(i, i);
        }
        return;
    }
    // Many entries: one range per parent.
    std::unordered_map<GroupNode *, std::pair<int, int>> ranges;
    for (GroupNode *e : changed) {
        // Rows 4, 9 and 2 under one parent grow the range from 4–4 to 4–9 to 2–9. Unchanged rows
        // inside it are merely read again, and each parent costs one signal.
        auto [it, inserted] = ranges.try_emplace(e->parent, e->row, e->row);
        if (!inserted) {
            it->second.first = std::min(it->second.first, e->row);
            it->second.second = std::max(it->second.second, e->row);
        }
    }
    for (const auto &[parentNode, range] : ranges) {
        const QModelIndex p = indexOf(parentNode);
        Q_EMIT dataChanged(index(range.first, 0, p), index(range.second, 0, p));
    }
}
