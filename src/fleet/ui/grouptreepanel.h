#pragma once
// The side bar tab "分组": the group tree `groupcarlist`.
#include <QTreeView>
#include <QWidget>

struct GroupNode;
class GroupTreeModel;

class GroupTreePanel : public QWidget
{
    Q_OBJECT
public:
    // QTreeView lays out expanded rows by recursion: no entry deeper than this is expanded,
    // so a server that nests groups without end cannot exhaust the stack.
    static constexpr int MaxViewDepth = 1000;

    explicit GroupTreePanel(GroupTreeModel *model, QWidget *parent = nullptr);

    QTreeView *groupcarlist() const { return m_tree; }
    GroupTreeModel *model() const { return m_model; }
    GroupNode *currentNode() const;
    // Selects and focuses the entry, opens its groups and scrolls it to the centre; an entry
    // deeper than MaxViewDepth is shown by its ancestor at that depth.
    void selectNode(const GroupNode *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static int depthOf(const GroupNode *node);
    void applyHidden();
    void fitColumn();

    GroupTreeModel *m_model;
    QTreeView *m_tree;
};
