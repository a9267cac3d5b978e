#include "fleet/grouptreewalks.h"

#include "fleet/vehiclecolumns.h"

#include <QStringEncoder>

namespace grouptree {

void setCheck(GroupNode *node, Qt::CheckState state, Changed &changed)
{
    std::vector<GroupNode *> stack {node};
    while (!stack.empty()) {
        GroupNode *e = stack.back();
        stack.pop_back();
        if (e->check != state) {
            e->check = state;
            changed.push_back(e);
        }
        for (GroupNode *c : e->children)
            stack.push_back(c);
    }
    for (GroupNode *p = node->parent; p; p = p->parent)
        updateCheck(p, changed);
}

Qt::CheckState combinedCheck(const GroupNode &group)
{
    if (group.children.empty())
        return group.check;
    bool any = false, all = true;
    for (const GroupNode *c : group.children) {
        if (c->check != Qt::Unchecked)
            any = true;
        if (c->check != Qt::Checked)
            all = false;
    }
    return all ? Qt::Checked : (any ? Qt::PartiallyChecked : Qt::Unchecked);
}

void updateCheck(GroupNode *group, Changed &changed)
{
    const Qt::CheckState state = combinedCheck(*group);
    if (group->check != state) {
        group->check = state;
        changed.push_back(group);
    }
}

void childAdded(GroupNode *parent, const GroupNode *entry, Changed &changed)
{
    // Only as far up as states change: adding to a very wide group or below a very deep chain
    // costs no more than the entries it changes. A group's state is the combined state of its
    // children, so a new entry merges into it, and a child turned partly checked makes it
    // partly checked, without a look at the siblings.
    const GroupNode *child = entry;
    bool added = true;
    for (GroupNode *g = parent; g; g = g->parent) {
        Qt::CheckState state;
        if (added && g->children.size() > 1)
            state = g->check == child->check ? g->check : Qt::PartiallyChecked;
        else if (!added && child->check == Qt::PartiallyChecked)
            state = Qt::PartiallyChecked;
        else
            state = combinedCheck(*g);
        if (state == g->check)
            break;
        g->check = state;
        changed.push_back(g);
        child = g;
        added = false;
    }
}

QStringList checkedDevices(const std::vector<std::unique_ptr<GroupNode>> &entries)
{
    QStringList out;
    for (const auto &e : entries) {
        if (!e->isGroup && e->check == Qt::Checked)
            out.append(e->deviceNo);
    }
    return out;
}

void renumber(std::vector<GroupNode *> &list)
{
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->row = int(i);
}

void sortLevels(std::vector<GroupNode *> &top)
{
    // Every list of children on its own, from a work list rather than by recursion: a server
    // may nest groups as deep as it likes.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    std::vector<std::vector<GroupNode *> *> pending {&top};
    std::vector<QByteArray> keys;
    std::vector<char> groups;
    std::vector<int> order;
    std::vector<GroupNode *> sorted;
    while (!pending.empty()) {
        std::vector<GroupNode *> &list = *pending.back();
        pending.pop_back();
        const size_t n = list.size();
        if (n > 1) {
            keys.assign(n, QByteArray());
            groups.resize(n);
            order.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const GroupNode *e = list[i];
                keys[i] = vehiclecolumns::textKey(encoder, e->isGroup ? e->sortKey : e->name);
                groups[i] = e->isGroup;
                order[i] = int(i);
            }
            // The comparisons read flat arrays, not the entries spread over the heap.
            vehiclecolumns::mergeSort(
                order,
                [&](int a, int b) {
                    if (groups[size_t(a)] != groups[size_t(b)])
                        return groups[size_t(a)] ? -1 : 1;
                    return vehiclecolumns::compareKeys(keys[size_t(a)], keys[size_t(b)]);
                },
                false);
            sorted.resize(n);
            for (size_t i = 0; i < n; ++i)
                sorted[i] = list[size_t(order[i])];
            list.swap(sorted);
            renumber(list);
        }
        for (GroupNode *e : list) {
            if (!e->children.empty())
                pending.push_back(&e->children);
        }
    }
}

void countVehicles(const std::vector<GroupNode *> &top)
{
    // Groups in pre-order, then counted in reverse: every group after all groups below it.
    std::vector<GroupNode *> groups;
    std::vector<GroupNode *> stack;
    for (GroupNode *g : top) {
        if (g->isGroup)
            stack.push_back(g);
    }
    while (!stack.empty()) {
        GroupNode *g = stack.back();
        stack.pop_back();
        groups.push_back(g);
        for (GroupNode *c : g->children) {
            if (c->isGroup)
                stack.push_back(c);
        }
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        int count = 0;
        for (const GroupNode *c : (*it)->children)
            count += c->isGroup ? c->vehicleCount : 1;
        (*it)->vehicleCount = count;
    }
}

} // namespace grouptree
