#pragma once
// The video window without its widgets: four players, the selected one, single or quad mode,
// opening per channel or for all, the history query and the automatic closing.
#include "media/videologic.h"
#include "media/videoplayer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

class VideoController : public QObject
{
    Q_OBJECT
public:
    // Takes the four players (parented to whoever made them).
    VideoController(const QList<VideoPlayer *> &players, const video::Settings &settings,
        QObject *parent = nullptr);

    VideoPlayer *player(int i) const { return m_players.at(i); }
    VideoPlayer *selectedPlayer() const { return m_players.at(m_selected); }
    int selected() const { return m_selected; }
    video::Mode mode() const { return m_mode; }
    const video::Settings &settings() const { return m_settings; }
    void setSettings(const video::Settings &s) { m_settings = s; }

    void setDevice(const QString &videoNo, const QString &plate);
    QString deviceNo() const { return m_deviceNo; }
    void setPlayMinutes(int minutes) { m_minutes = minutes; }

    void select(int i);
    void toggleMode();
    void setMode(video::Mode mode);

    // "打开视频": channel box index (0 "全部摄像头", k the channel k - 1) and protocol code.
    void openVideo(int channelIndex, int protocol);
    void closeAll();
    void closeSelected();
    // "查询": player 1 asked for the recordings of the day between the times.
    void historyQuery(const QDate &date, const QTime &start, const QTime &end);
    // "对讲" on the selected player. Closing a player's stream ends its talk.
    void talk();
    void stopTalk();

    // Clears the open times (the window was shown).
    void clearOpenTimes();
    QDateTime openTime(int i) const { return m_openTimes.at(i); }
    bool timerActive() const { return m_timer.isActive(); }
    // One tick of the closing timer; public so that tests choose the clock.
    void tick(const QDateTime &now);
    // A player reported a stream message at the given time.
    void streamMessage(int player, int message, const QDateTime &now);

Q_SIGNALS:
    void layoutChanged();
    void selectionChanged(int player);

private:
    VideoOpenParams params(int protocol, const QString &displayName) const;
    // "关闭", "全部关闭" and the automatic closing: the stream and the talk it carries.
    void closePlayer(int i);

    QList<VideoPlayer *> m_players;
    video::Settings m_settings;
    QString m_deviceNo;
    QString m_plate;
    int m_selected = 0;
    video::Mode m_mode = video::Mode::Single;
    int m_minutes = 1;
    QList<QDateTime> m_openTimes;
    QList<bool> m_talking; // talk started on the player and not stopped since
    QTimer m_timer;
};
