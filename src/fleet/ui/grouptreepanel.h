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
    explicit GroupTreePanel(GroupTreeModel *model, QWidget *parent = nullptr);

    QTreeView *groupcarlist() const { return m_tree; }
    GroupTreeModel *model() const { return m_model; }
    GroupNode *currentNode() const;
    // Selects and focuses the entry, opens its groups and scrolls it to the centre.
    void selectNode(const GroupNode *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyHidden();
    void fitColumn();

    GroupTreeModel *m_model;
    QTreeView *m_tree;
};
