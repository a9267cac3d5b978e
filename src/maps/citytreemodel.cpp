#include "maps/citytreemodel.h"

#include "core/gbk.h"
#include "maps/pinyininitials.h"
#include "maps/resourcestream.h"

namespace {

void appendPreOrder(CityNode *node, QVector<CityNode *> &order)
{
    node->order = int(order.size());
    order.append(node);
    for (CityNode *child : std::as_const(node->children))
        appendPreOrder(child, order);
}

} // namespace

CityTreeModel::CityTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{ }

CityTreeModel::~CityTreeModel() = default;

void CityTreeModel::load(const QByteArray &gbkTable)
{
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_order.clear();
    m_nextStart = -1;

    QHash<QString, CityNode *> byId;
    for (QByteArray line : gbkTable.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QStringList fields = gbk::decode(line).split(QLatin1Char(','));
        if (fields.size() < 5)
            continue;
        auto node = std::make_unique<CityNode>();
        node->name = fields[2];
        node->id = fields[1];
        node->parentId = fields[0];
        node->x = fields[3];
        node->y = fields[4];
        CityNode *parent
            = node->parentId == QLatin1String("0") ? nullptr : byId.value(node->parentId);
        QVector<CityNode *> &siblings = parent ? parent->children : m_top;
        node->parent = parent;
        node->row = int(siblings.size());
        siblings.append(node.get());
        byId.insert(node->id, node.get());
        m_nodes.push_back(std::move(node));
    }
    for (CityNode *top : std::as_const(m_top))
        appendPreOrder(top, m_order);
    m_loaded = true;
    endResetModel();
}

bool CityTreeModel::loadFromResource()
{
    if (m_loaded)
        return true;
    QByteArray table;
    if (!loadResourceStream(QStringLiteral("CITY"), QStringLiteral("MYDB"), table))
        return false;
    load(table);
    return true;
}

const CityNode *CityTreeModel::node(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<const CityNode *>(index.internalPointer());
}

QModelIndex CityTreeModel::indexOf(const CityNode *node) const
{
    if (!node)
        return {};
    return createIndex(node->row, NameColumn, const_cast<CityNode *>(node));
}

const CityNode *CityTreeModel::findCity(const QString &key)
{
    const QString needle = key.trimmed();
    const QString lowerNeedle = needle.toLower();
    int start = m_nextStart;
    if (start < 0 || start >= m_order.size())
        start = 0;
    for (int i = start; i < m_order.size(); ++i) {
        CityNode *node = m_order[i];
        if (node->initials.isEmpty())
            node->initials = pinyinInitials(node->name).toLower();
        if (needle.isEmpty())
            continue;
        if (node->name.contains(needle) || node->initials.contains(lowerNeedle)) {
            m_nextStart = i + 1;
            return node;
        }
    }
    m_nextStart = -1;
    return nullptr;
}

bool CityTreeModel::cityCentre(const CityNode *node, double &lon, double &lat)
{
    if (!node)
        return false;
    for (int step = 0; step < 3 && (node->x == QLatin1String("0") || node->y == QLatin1String("0"));
         ++step) {
        if (node->children.isEmpty())
            return false;
        node = node->children.first();
    }
    // A field that is not a number centres at 0.
    lon = node->x.toDouble() / 360000.0;
    lat = node->y.toDouble() / 360000.0;
    return true;
}

QModelIndex CityTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != NameColumn || row < 0)
        return {};
    const CityNode *parentNode = node(parent);
    if (parent.isValid() && !parentNode)
        return {};
    const QVector<CityNode *> &siblings = parentNode ? parentNode->children : m_top;
    if (row >= siblings.size())
        return {};
    return createIndex(row, column, siblings[row]);
}

QModelIndex CityTreeModel::parent(const QModelIndex &child) const
{
    const CityNode *n = node(child);
    if (!n || !n->parent)
        return {};
    return createIndex(n->parent->row, NameColumn, n->parent);
}

int CityTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (parent.column() != NameColumn)
        return 0;
    const CityNode *n = node(parent);
    return n ? int(n->children.size()) : 0;
}

int CityTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant CityTreeModel::data(const QModelIndex &index, int role) const
{
    const CityNode *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return n->name;
    case Qt::DecorationRole:
        if (!n->children.isEmpty() && !m_branchIcon.isNull())
            return m_branchIcon;
        return {};
    case NodeRole:
        return QVariant::fromValue(quintptr(n));
    default:
        return {};
    }
}
