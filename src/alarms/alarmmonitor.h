#pragma once
// Alarm handling without widgets: decides whether a vehicle's alarm is raised, keeps the
// overspeed list, asks the window side for the alarm window's rows, plays the alarm sound, and
// runs the window's commands (cancel one, cancel all, dispatch message to the checked rows).
// Main thread only.
#include "alarms/alarmkinds.h"
#include "alarms/overspeedlist.h"

#include <QObject>
#include <QPointer>
#include <functional>

class AlarmListModel;
class CommandSender;
class TextCipher;
struct VehicleRecord;

namespace platform {
class SoundPlayer;
}

class AlarmMonitor : public QObject
{
    Q_OBJECT
public:
    explicit AlarmMonitor(QObject *parent = nullptr);
    ~AlarmMonitor() override;

    // The window side: makes sure the alarm window exists in the chosen mode and returns its
    // rows; then shows it. Without them raised alarms only reach the overspeed list.
    void setWindowHooks(
        std::function<AlarmListModel *()> ensureWindow, std::function<void()> showWindow);

    // `alarmshow` not "0": the alarm window is docked; otherwise a window of its own. Set once
    // per login: the window side asks here rather than reading the file for every alarm.
    void setDocked(bool docked) { m_docked = docked; }
    bool docked() const { return m_docked; }
    // The vehicle list is complete: the alarm window is made; a docked one is shown, a free one
    // only with the first alarm.
    void listComplete();

    AlarmKinds &kinds() { return m_kinds; }
    void setKindsText(const QString &text) { m_kinds.setText(text); }
    // `alarminfoadd` not "0": one row per vehicle and alarm text.
    void setReuseRows(bool reuse) { m_reuseRows = reuse; }
    bool reuseRows() const { return m_reuseRows; }

    void setSoundPlayer(platform::SoundPlayer *player) { m_player = player; }
    void setSoundFile(const QString &path) { m_soundFile = path; }
    QString soundFile() const { return m_soundFile; }
    void setSoundOn(bool on);
    bool soundOn() const { return m_soundOn; }
    void stopSound();
    // How many times the sound was started (a burst of alarms in one turn starts it once).
    int soundsStarted() const { return m_soundsStarted; }

    const OverspeedList &overspeed() const { return m_overspeed; }
    void clearOverspeed();

    // A report whose alarm text is not "正常".
    void raise(const VehicleRecord &vehicle);

    // "单车解除": the row, when it is not yet cancelled, and the other rows of its vehicle.
    void cancelRow(AlarmListModel &rows, int position, CommandSender &sender);
    // "全部解除": the overspeed text emptied, each vehicle with a row not yet cancelled gets
    // the two lines once.
    void cancelAll(AlarmListModel &rows, CommandSender &sender);
    // "语音调度" of the alarm window: the message to the vehicle of each checked row, once per
    // vehicle. Returns how many lines went out.
    int dispatchToChecked(const AlarmListModel &rows, const QString &text, const TextCipher &cipher,
        CommandSender &sender);

    static QString cancelNotice(const QString &plate);

Q_SIGNALS:
    void overspeedChanged(const QString &text);

private:
    void playSoon();

    AlarmKinds m_kinds;
    OverspeedList m_overspeed;
    bool m_reuseRows = true;
    bool m_docked = true;
    bool m_soundOn = true;
    bool m_soundPending = false;
    int m_soundsStarted = 0;
    QString m_soundFile;
    platform::SoundPlayer *m_player = nullptr;
    std::function<AlarmListModel *()> m_ensureWindow;
    std::function<void()> m_showWindow;
};
