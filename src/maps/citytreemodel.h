#pragma once
// The city tree (administrative places from the CITY table) as a model, with the keyword search
// and the centre rule of the side bar's city map tab. No widgets here: CityPanel shows it.
#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

// One place: the six text fields of a city line, initials filled in by the first search.
struct CityNode
{
    QString name;
    QString id;
    QString parentId;
    QString x; // longitude x 360,000, "0" when unknown
    QString y; // latitude x 360,000
    QString initials;

    CityNode *parent = nullptr; // nullptr for a top-level node
    QVector<CityNode *> children;
    int row = 0; // position among its parent's children
    int order = 0; // position in display order (pre-order over the whole tree)
};

class CityTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { NameColumn, ColumnCount };
    enum Role { NodeRole = Qt::UserRole + 1 }; // const CityNode * as quintptr

    explicit CityTreeModel(QObject *parent = nullptr);
    ~CityTreeModel() override;

    // Builds the tree from the GBK city table. Lines with fewer than five fields are skipped; a
    // line whose parent id was not loaded before goes to the top level.
    void load(const QByteArray &gbkTable);
    // Loads resource CITY once; false when it is missing (the tree stays empty).
    bool loadFromResource();
    bool isLoaded() const { return m_loaded; }

    int nodeCount() const { return int(m_order.size()); }
    const CityNode *nodeAt(int order) const { return m_order.value(order); }
    const CityNode *node(const QModelIndex &index) const;
    QModelIndex indexOf(const CityNode *node) const;

    // The next node (display order, expanded or not) from the search's start whose name holds
    // key or whose pinyin initials hold key in lower case; nullptr at the end of the tree, after
    // which the next search starts at the top.
    const CityNode *findCity(const QString &key);
    void resetSearch() { m_nextStart = -1; }

    // Where choosing node centres the map: a node without coordinates hands over to its first
    // child, at most three times. False when there is no node to use.
    static bool cityCentre(const CityNode *node, double &lon, double &lat);

    void setBranchIcon(const QIcon &icon) { m_branchIcon = icon; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::unique_ptr<CityNode>> m_nodes;
    QVector<CityNode *> m_top;
    QVector<CityNode *> m_order;
    int m_nextStart = -1;
    bool m_loaded = false;
    QIcon m_branchIcon;
};
