#pragma once
// The video player on Qt Multimedia: QMediaPlayer shown in a QVideoWidget, the video service
// reached over HTTP. Live streams count as opened at their first frame. Talk runs a
// TalkSession on the given sound devices (the real ones when none are given).
#include "media/talksession.h"
#include "media/videoplayer.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <memory>

class MjpegAviWriter;
class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;
class QWidget;
class VideoServiceClient;

class QtVideoPlayer : public VideoPlayer
{
    Q_OBJECT
public:
    // The view goes into the panel's layout.
    explicit QtVideoPlayer(QWidget *panel, std::unique_ptr<TalkAudio> talkAudio = {});
    ~QtVideoPlayer() override;

    QVideoWidget *view() const { return m_view; }
    // Frames shown since the last open (tests and the status line read it).
    int framesShown() const { return m_frames; }
    TalkSession *talk() const { return m_talk; }
    // How long a live stream may take to show its first frame.
    void setOpenTimeoutMs(int ms) { m_openTimeout.setInterval(ms); }
    // The service of recordings played before any open (the configured one).
    void setService(const QString &server, int port);

    void open(const VideoOpenParams &params) override;
    void playChannel(int channel) override;
    void close() override;
    void prepareSearch() override;
    void searchRecordings(
        const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end) override;
    void download(const QString &fileName, const QString &folder) override;
    void playFile(const QString &fileName, int protocol, int flag) override;
    void pausePlayback(bool pause) override;
    void stopPlayback() override;
    void setSound(bool on) override;
    bool snapshot(const QString &fileName) override;
    bool startRecording(const QString &fileName) override;
    void stopRecording() override;
    void stopTalk(const QString &deviceNo) override;
    void setTalkServerIp(const QString &address) override;
    void setTalkServerAddress(const QString &address) override;
    void connectTalk(const VideoOpenParams &params) override;
    void startTalk() override;

private:
    void frameArrived(const QVideoFrame &frame);
    void play(const QUrl &url, bool live);
    void dropStream();

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoWidget *m_view;
    VideoServiceClient *m_service;
    VideoOpenParams m_params;
    bool m_opened = false;
    bool m_live = false;
    bool m_announced = false;
    int m_channel = -1;
    int m_frames = 0;
    QVideoFrame m_frame;
    QTimer m_openTimeout;
    QFile m_recordFile;
    std::unique_ptr<MjpegAviWriter> m_recorder;
    TalkSession *m_talk;
    QString m_talkServer;
    int m_talkPort = 0;
    QString m_talkDevice;
    QPointer<QNetworkReply> m_stream;
};
