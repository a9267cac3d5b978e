#pragma once
// The walks over the group tree that do not depend on who owns it: check states, row numbers,
// vehicle counts and the sort of every level. Entries whose shown values change are appended
// to `changed`; the owner tells the views. Work lists, not recursion: a server may nest groups
// as deep as it likes.
#include "fleet/vehiclerecord.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace grouptree {

using Changed = std::vector<GroupNode *>;

// Sets an entry's check state and its descendants', then its ancestors' combined states.
void setCheck(GroupNode *node, Qt::CheckState state, Changed &changed);
// Checked when every child is, unchecked when none is, partly checked otherwise; a group
// without children keeps its own state.
Qt::CheckState combinedCheck(const GroupNode &group);
// Brings a group's state in line with its children.
void updateCheck(GroupNode *group, Changed &changed);
// `entry` has just been added below `parent`: brings the states above it up to date, only as
// far up as they change.
void childAdded(GroupNode *parent, const GroupNode *entry, Changed &changed);
// The devices of the checked vehicle entries, in the order of `entries`.
QStringList checkedDevices(const std::vector<std::unique_ptr<GroupNode>> &entries);

void renumber(std::vector<GroupNode *> &list);
// Groups before vehicles; groups by sort key, vehicles by name (GBK order); every level.
void sortLevels(std::vector<GroupNode *> &top);
// Each group's vehicle count: its vehicles and those of every group below it.
void countVehicles(const std::vector<GroupNode *> &top);

} // namespace grouptree
