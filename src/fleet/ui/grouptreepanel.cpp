/*
 * Shows the group tree in one column and keeps three things in line with the model and the view:
 * hidden groups, the column width and how deep entries may be opened. Hiding is applied to the
 * whole tree at the start and on hiddenGroupsChanged, and to new rows as they arrive. The depth
 * limit is kept in each way of opening handled here: the expanded signal, selectNode() and the "*"
 * key caught by the event filter.
 */
#include "fleet/ui/grouptreepanel.h"

#include "fleet/grouptreemodel.h"
#include "fleet/ui/fleetdelegates.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

GroupTreePanel::GroupTreePanel(GroupTreeModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_tree(new QTreeView(this))
{
    setObjectName(QStringLiteral("groupTreePanel"));
    m_tree->setObjectName(QStringLiteral("groupcarlist"));
    m_tree->setAccessibleName(QStringLiteral("分组"));
    m_tree->setItemDelegate(new GroupTreeDelegate(m_tree));
    m_tree->setModel(model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setItemsExpandable(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The last section would otherwise stretch over the width that fitColumn() sets.
    m_tree->header()->setStretchLastSection(false);
    m_tree->installEventFilter(this);
    connect(model, &GroupTreeModel::hiddenGroupsChanged, this, &GroupTreePanel::applyHidden);
    // The view keeps the hidden state by itself and shows new rows, so the model's flag is applied
    // to the inserted range without walking the tree again.
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &parent, int first, int last) {
            for (int r = first; r <= last; ++r)
                m_tree->setRowHidden(r, parent,
                    m_model->index(r, 0, parent).data(GroupTreeModel::HiddenRole).toBool());
        });
    // Collapses an entry at the limit at once, however it was expanded.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (depthOf(m_model->nodeAt(index)) >= MaxViewDepth)
            m_tree->collapse(index);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    applyHidden();
}

GroupNode *GroupTreePanel::currentNode() const
{
    return m_model->nodeAt(m_tree->currentIndex());
}

// Counts the parents above a node: one without a parent, or a null node, has depth 0.
int GroupTreePanel::depthOf(const GroupNode *node)
{
    int depth = 0;
    for (const GroupNode *p = node ? node->parent : nullptr; p; p = p->parent)
        ++depth;
    return depth;
}

void GroupTreePanel::selectNode(const GroupNode *node)
{
    // Climbs one parent for each level too many: from depth 1003 it takes three steps to the
    // ancestor at depth 1000.
    for (int depth = depthOf(node); node && depth > MaxViewDepth; --depth)
        node = node->parent;
    const QModelIndex idx = m_model->indexOf(node);
    if (!idx.isValid())
        return;
    // Opens the ancestors but not the entry itself, whose depth is at most the limit, so each
    // entry opened here lies above it.
    for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent())
        m_tree->expand(p);
    m_tree->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    m_tree->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

void GroupTreePanel::applyHidden()
{
    // Only groups can be hidden; walk the groups, not the vehicles.
    std::vector<QModelIndex> stack {QModelIndex()};
    // An explicit stack instead of recursion, so deeply nested groups cost heap and not call
    // stack.
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        const int rows = m_model->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex i = m_model->index(r, 0, parent);
            const GroupNode *n = m_model->nodeAt(i);
            if (!n || !n->isGroup)
                continue;
            // The groups inside a hidden group are visited too, so their own state is right when
            // the outer one appears again.
            m_tree->setRowHidden(r, parent, n->hidden);
            stack.push_back(i);
        }
    }
    fitColumn();
}

// A tree 200 pixels wide gets a column of 180; below 40 the column stays at 20.
void GroupTreePanel::fitColumn()
{
    // The single column is kept 20 px narrower than the tree.
    m_tree->setColumnWidth(0, qMax(20, m_tree->width() - 20));
}

bool GroupTreePanel::eventFilter(QObject *watched, QEvent *event)
{
    // "*" expands everything below the current entry: only as deep as the view can lay out.
    if (watched == m_tree && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Asterisk) {
        const QModelIndex current = m_tree->currentIndex();
        const int depth = depthOf(m_model->nodeAt(current));
        // The second argument counts levels below the current entry. At depth 998 it is 1, so
        // entries at 998 and 999 open and those at 1000 are merely shown. At depth 1000 it would
        // be -1, which Qt takes as no limit, so the test must exclude it.
        if (current.isValid() && depth < MaxViewDepth)
            m_tree->expandRecursively(current, MaxViewDepth - 1 - depth);
        // The key is consumed even when nothing was expanded; otherwise QTreeView would run its
        // own unlimited expansion.
        return true;
    }
    // The resize is not consumed, so the tree still handles it itself.
    if (watched == m_tree && event->type() == QEvent::Resize)
        fitColumn();
    return QWidget::eventFilter(watched, event);
}
