/*
 * Decides which player opens, closes, searches or talks, and closes streams that have run past the
 * time limit. A player reports an opened stream by message 0, which stores a start time and starts
 * a one-second timer; each tick compares the stored times with the limit and stops the timer when
 * none is left. Start times and talk flags are indexed like the player list, and closePlayer
 * resets both.
 */
#include "media/videocontroller.h"

VideoController::VideoController(
    const QList<VideoPlayer *> &players, const video::Settings &settings, QObject *parent)
    : QObject(parent)
    , m_players(players)
    , m_settings(settings)
    , m_openTimes(players.size())
    , m_talking(players.size(), false)
{
    Q_ASSERT(players.size() == video::PlayerCount);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(QDateTime::currentDateTime()); });
    for (int i = 0; i < m_players.size(); ++i) {
        connect(m_players[i], &VideoPlayer::openVideoMessage, this,
            [this, i](const QString &, int message, int) {
                streamMessage(i, message, QDateTime::currentDateTime());
            });
    }
}

void VideoController::setDevice(const QString &videoNo, const QString &plate)
{
    m_deviceNo = videoNo;
    m_plate = plate;
}

// In single mode the visible panel follows the selection, so a new selection also needs a new
// layout. An index out of range is ignored.
void VideoController::select(int i)
{
    if (i < 0 || i >= m_players.size())
        return;
    m_selected = i;
    Q_EMIT selectionChanged(i);
    if (m_mode == video::Mode::Single)
        Q_EMIT layoutChanged();
}

void VideoController::toggleMode()
{
    setMode(m_mode == video::Mode::Single ? video::Mode::Quad : video::Mode::Single);
}

void VideoController::setMode(video::Mode mode)
{
    m_mode = mode;
    Q_EMIT layoutChanged();
}

VideoOpenParams VideoController::params(int protocol, const QString &displayName) const
{
    return {protocol, displayName, m_settings.serverPort, m_settings.serverIp, video::MediaPort,
        m_deviceNo};
}

// Index 0 switches to quad mode and plays channel i on player i; a higher index reopens just the
// selected player, so index 3 gives channel 2.
void VideoController::openVideo(int channelIndex, int protocol)
{
    const QString name = m_plate + u'1';
    if (channelIndex > 0) {
        VideoPlayer *p = selectedPlayer();
        p->close();
        p->open(params(protocol, name));
        p->playChannel(channelIndex - 1);
        return;
    }
    if (m_mode == video::Mode::Single)
        setMode(video::Mode::Quad);
    for (int i = 0; i < m_players.size(); ++i) {
        m_players[i]->close();
        m_players[i]->open(params(protocol, name));
        m_players[i]->playChannel(i);
    }
}

void VideoController::closePlayer(int i)
{
    // The microphone must not go on streaming to the vehicle once its picture is closed.
    if (m_talking[i]) {
        m_talking[i] = false;
        m_players[i]->stopTalk(m_deviceNo);
    }
    m_players[i]->close();
    m_openTimes[i] = {};
}

void VideoController::closeAll()
{
    for (int i = 0; i < m_players.size(); ++i)
        closePlayer(i);
    m_timer.stop();
}

void VideoController::closeSelected()
{
    closePlayer(m_selected);
}

void VideoController::historyQuery(const QDate &date, const QTime &start, const QTime &end)
{
    VideoPlayer *p = m_players.first();
    p->close();
    // Without this, the time limit of the stream just closed could close the player in the middle
    // of the search.
    m_openTimes[0] = {};
    p->open(params(video::protocolCode(m_deviceNo), QString()));
    p->prepareSearch();
    p->searchRecordings(m_deviceNo, date, start, end);
}

void VideoController::talk()
{
    VideoPlayer *p = selectedPlayer();
    // An earlier talk on this player is ended first, and the addresses are set before connecting.
    p->stopTalk(m_deviceNo);
    p->setTalkServerIp(m_settings.serverIp);
    p->setTalkServerAddress(m_settings.serverIp);
    p->setSound(true);
    p->connectTalk(params(video::protocolCode(m_deviceNo), QString()));
    p->startTalk();
    m_talking[m_selected] = true;
}

void VideoController::stopTalk()
{
    selectedPlayer()->stopTalk(m_deviceNo);
    m_talking[m_selected] = false;
}

void VideoController::clearOpenTimes()
{
    for (QDateTime &t : m_openTimes)
        t = {};
    m_timer.stop();
}

// Only message 0 starts the clock, and a repeated one restarts it from now.
void VideoController::streamMessage(int player, int message, const QDateTime &now)
{
    if (message != 0 || player < 0 || player >= m_openTimes.size())
        return;
    m_openTimes[player] = now;
    if (!m_timer.isActive())
        m_timer.start();
}

// With a limit of 1 minute, a stream opened at 10:00:00 is kept at exactly 10:01:00, since 60000
// ms is not greater than the limit, and is closed at the next tick.
void VideoController::tick(const QDateTime &now)
{
    const qint64 limitMs = qint64(m_minutes) * 60 * 1000;
    bool anyLeft = false;
    for (int i = 0; i < m_openTimes.size(); ++i) {
        if (!m_openTimes[i].isValid())
            continue;
        if (m_openTimes[i].msecsTo(now) > limitMs)
            closePlayer(i);
        else
            anyLeft = true;
    }
    if (!anyLeft)
        m_timer.stop();
}
