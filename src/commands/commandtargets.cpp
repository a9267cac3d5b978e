/*
 * Collects the vehicles a command is meant for and writes one line to each through two callbacks,
 * one that sends and one that shows notices. The tree walk or a single record yields the targets,
 * and the sender reports success by the result of the send callback.
 */
#include "commands/commandtargets.h"

#include "commands/commandlines.h"
#include "fleet/fleetmodel.h"

#include <exception>

namespace {
// A null parent starts at the top level. A group's own check mark is not looked at, yet its
// children are visited, so checked vehicles under an unchecked group are still found.
void collect(const FleetModel &fleet, const GroupNode *parent, QList<CommandTarget> &out)
{
    for (const GroupNode *n : fleet.childrenOf(parent)) {
        if (!n->isGroup && n->check == Qt::Checked)
            out.append({n->deviceNo, n->name, n->cameraCount});
        collect(fleet, n, out);
    }
}
} // namespace

QList<CommandTarget> checkedTargets(const FleetModel &fleet)
{
    QList<CommandTarget> out;
    collect(fleet, nullptr, out);
    return out;
}

CommandTarget targetOf(const VehicleRecord &v)
{
    return {v.deviceNo, v.plate, v.cameraCount};
}

CommandSender::CommandSender(SendLine send, Notify notify)
    : m_send(std::move(send))
    , m_notify(std::move(notify))
{ }

bool CommandSender::send(const CommandTarget &target, const QString &line, const QString &ending)
{
    try {
        if (!m_send(line))
            return false;
        m_notify(commandlines::successText(target.plate, ending));
        return true;
    } catch (const std::exception &) {
        // One vehicle's failure ends that vehicle's handling only.
        return false;
    }
}

int CommandSender::sendToEach(
    const QList<CommandTarget> &targets, const LineOf &line, const QString &ending)
{
    int sent = 0;
    for (const CommandTarget &t : targets) {
        // A refused line does not end the loop: three targets with the second refused give 2.
        if (send(t, line(t), ending))
            ++sent;
    }
    return sent;
}

bool CommandSender::cancelAlarm(const CommandTarget &target, const QString &notice)
{
    const QString dev = target.deviceNo.trimmed();
    const bool written = m_send(commandlines::cancelAlarm(dev));
    if (written)
        m_notify(notice);
    // Sent even when the first line was refused; the return value tells about the first line only.
    m_send(commandlines::confirmAlarm(dev));
    return written;
}
