#pragma once
// One video player as the video window sees it: open a device, play a channel, search, download
// and play recordings, record, snapshot, talk. Implemented on Qt Multimedia (QtVideoPlayer);
// tests use a fake. Signals are emitted on the main thread.
#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>

struct VideoOpenParams
{
    int protocol = 0; // 123 mdvr, 124 n9m
    QString displayName; // "车牌1" for live video, empty for the history query
    int port = 0; // the video service's port
    QString server; // the video service's address
    int mediaPort = 0;
    QString deviceNo; // the video device number
};

class VideoPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void open(const VideoOpenParams &params) = 0;
    virtual void playChannel(int channel) = 0; // from 0
    virtual void close() = 0;
    virtual void prepareSearch() = 0;
    // Answered by searchFinished.
    virtual void searchRecordings(
        const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end)
        = 0;
    // Answered by downloadProgress and downloadFinished.
    virtual void download(const QString &fileName, const QString &folder) = 0;
    // A recording of the device with (0, 1), a local file with (121, 0).
    virtual void playFile(const QString &fileName, int protocol, int flag) = 0;
    virtual void pausePlayback(bool pause) = 0;
    virtual void stopPlayback() = 0;
    virtual void setSound(bool on) = 0;
    // False when there is no picture to take or the file cannot be written.
    virtual bool snapshot(const QString &fileName) = 0;
    virtual bool startRecording(const QString &fileName) = 0;
    virtual void stopRecording() = 0;
    virtual void stopTalk(const QString &deviceNo) = 0;
    virtual void setTalkServerIp(const QString &address) = 0;
    virtual void setTalkServerAddress(const QString &address) = 0;
    virtual void connectTalk(const VideoOpenParams &params) = 0;
    virtual void startTalk() = 0;

Q_SIGNALS:
    // message 0: the stream of the channel opened.
    void openVideoMessage(const QString &deviceId, int message, int channel);
    void searchFinished(const QString &resultText, const QString &error);
    void downloadProgress(qint64 received, qint64 total);
    // path empty on failure, with error saying why.
    void downloadFinished(const QString &path, const QString &error);
    // Failures the operator should see: a stream that broke off or never opened, talk refused.
    void notice(const QString &text);
};
