/*
 * Turns a vehicle's alarm into an overspeed entry, a row in the alarm window and a sound, and
 * sends the cancel and dispatch commands chosen there. raise() filters by the configured kinds and
 * then gets the rows through the window hook, so the window need not exist before the first alarm.
 * The sound goes through a pending flag that playSoon() sets and stopSound() clears. cancelAll()
 * and dispatchToChecked() try each device once, comparing device numbers in lower case.
 */
#include "alarms/alarmmonitor.h"

#include "alarms/alarmlistmodel.h"
#include "commands/commandlines.h"
#include "commands/commandtargets.h"
#include "core/textcipher.h"
#include "fleet/vehiclerecord.h"
#include "platform/alarmsound.h"

#include <QSet>
#include <QTimer>

AlarmMonitor::AlarmMonitor(QObject *parent)
    : QObject(parent)
{ }

AlarmMonitor::~AlarmMonitor() = default;

void AlarmMonitor::setWindowHooks(
    std::function<AlarmListModel *()> ensureWindow, std::function<void()> showWindow)
{
    m_ensureWindow = std::move(ensureWindow);
    m_showWindow = std::move(showWindow);
}

void AlarmMonitor::listComplete()
{
    if (m_ensureWindow)
        m_ensureWindow();
    if (m_docked && m_showWindow)
        m_showWindow();
}

void AlarmMonitor::setSoundOn(bool on)
{
    m_soundOn = on;
    if (!on)
        stopSound();
}

void AlarmMonitor::stopSound()
{
    // Lowering the flag also disarms a start already queued by playSoon(): its timer callback
    // finds the flag down and returns.
    m_soundPending = false;
    if (m_player)
        m_player->stop();
}

void AlarmMonitor::clearOverspeed()
{
    m_overspeed.clear();
    Q_EMIT overspeedChanged(QString());
}

QString AlarmMonitor::cancelNotice(const QString &plate)
{
    return QStringLiteral("车辆 ") + plate + QStringLiteral(" 发送解除报警成功");
}

void AlarmMonitor::raise(const VehicleRecord &v)
{
    if (!m_kinds.raises(v.alarm))
        return;
    // add() is true only for a plate not yet listed, so repeated reports of one speeding vehicle
    // cause no further signal.
    if (v.alarm == u"超速报警" && m_overspeed.add(v.plate))
        Q_EMIT overspeedChanged(m_overspeed.text());
    AlarmListModel *rows = m_ensureWindow ? m_ensureWindow() : nullptr;
    // An alarm with an empty kind gets no row and no sound, yet the window is still shown below.
    if (rows && !m_kinds.kindOf(v.alarm).isEmpty()) {
        rows->add(v, m_reuseRows);
        if (m_soundOn)
            playSoon();
    }
    if (m_showWindow)
        m_showWindow();
}

void AlarmMonitor::playSoon()
{
    // A burst of alarms within one turn of the event loop restarts the sound once, not once
    // per alarm: restarting it thousands of times a second would only stutter.
    if (m_soundPending)
        return;
    m_soundPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_soundPending)
            return;
        m_soundPending = false;
        // Player and file are read when the timer fires, so a change made after the alarm still
        // counts.
        if (m_soundOn && m_player && platform::isAlarmSoundFile(m_soundFile)) {
            m_player->stop();
            if (m_player->play(m_soundFile))
                ++m_soundsStarted;
        }
    });
}

void AlarmMonitor::cancelRow(AlarmListModel &rows, int position, CommandSender &sender)
{
    rows.flush();
    const AlarmRow *r = rows.row(position);
    if (!r || r->cancelled)
        return;
    const CommandTarget target {r->deviceNo, r->plate, 0};
    // A row is marked only when its lines went out: the operator must not believe an alarm
    // was cleared on a terminal that never heard of it.
    if (sender.cancelAlarm(target, cancelNotice(target.plate)))
        rows.setDeviceCancelled(target.deviceNo);
}

void AlarmMonitor::cancelAll(AlarmListModel &rows, CommandSender &sender)
{
    clearOverspeed();
    rows.flush();
    QSet<QString> handled;
    for (int i = 0; i < rows.count(); ++i) {
        const AlarmRow *r = rows.row(i);
        if (!r || r->cancelled)
            continue;
        const QString device = r->deviceNo.toLower();
        if (handled.contains(device))
            continue;
        // Noted before the send, so a device whose send fails is not tried again for its other
        // rows, and its rows stay unmarked. Uncancelled rows of A1, a1 and B2 make two sends.
        handled.insert(device);
        const CommandTarget target {r->deviceNo, r->plate, 0};
        if (sender.cancelAlarm(target, cancelNotice(target.plate)))
            rows.setDeviceCancelled(target.deviceNo);
    }
}

int AlarmMonitor::dispatchToChecked(const AlarmListModel &rows, const QString &text,
    const TextCipher &cipher, CommandSender &sender)
{
    // Cut to 255 characters first, then fitted; if nothing is left, no vehicle is contacted.
    const QString message = commandlines::fitDispatchText(text.left(255));
    if (message.isEmpty())
        return 0;
    QSet<QString> done;
    int sent = 0;
    for (const AlarmRow *r : rows.checkedRows()) {
        const QString device = r->deviceNo.toLower();
        if (done.contains(device))
            continue;
        done.insert(device);
        const CommandTarget target {r->deviceNo, r->plate, 0};
        if (sender.send(target, commandlines::dispatchLine(r->deviceNo, message, cipher),
                QStringLiteral(",调度短信发送成功")))
            ++sent;
    }
    return sent;
}
