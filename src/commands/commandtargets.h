#pragma once
// The vehicles a command goes to and the loop that writes its lines: the checked vehicles of
// the group tree in tree order (selection form) or one vehicle of the list (single form).
#include <QList>
#include <QString>
#include <functional>

class FleetModel;
struct VehicleRecord;

struct CommandTarget
{
    QString deviceNo;
    QString plate;
    int cameraCount = 0;
};

// Checked vehicle entries of the tree, depth first, parents before children; groups excluded.
QList<CommandTarget> checkedTargets(const FleetModel &fleet);
CommandTarget targetOf(const VehicleRecord &vehicle);

class CommandSender
{
public:
    using SendLine = std::function<bool(const QString &line)>;
    using Notify = std::function<void(const QString &text)>;
    using LineOf = std::function<QString(const CommandTarget &target)>;

    CommandSender(SendLine send, Notify notify);

    // Writes the line; when it was written, notices "车辆:" + plate + ending.
    bool send(const CommandTarget &target, const QString &line, const QString &ending);
    // One line per target, in order; a target that fails is skipped. Returns how many went out.
    int sendToEach(const QList<CommandTarget> &targets, const LineOf &line, const QString &ending);
    // "CS_CANCELALARM" then "CS_CONFIRMALARM"; the notice only when the first was written.
    bool cancelAlarm(const CommandTarget &target, const QString &notice);

private:
    SendLine m_send;
    Notify m_notify;
};
