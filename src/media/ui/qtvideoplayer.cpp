/*
 * Plays live channels and recordings in a video widget, and adds snapshots, recording to AVI and
 * voice talk. Live streams and files both pass through play(), and every frame shown comes to
 * frameArrived(), which keeps it for snapshots and feeds the recorder. A live stream reports
 * openVideoMessage with 0 at its first frame, or with 1 when it fails or times out before that;
 * m_announced remembers that the first frame has come. Searches, downloads and addresses are left
 * to the service client, and talk to its own session, which does not depend on the video.
 */
#include "media/ui/qtvideoplayer.h"

#include "core/mjpegavi.h"
#include "media/qttalkaudio.h"
#include "media/videologic.h"
#include "media/videoservice.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QImage>
#include <QLayout>
#include <QMediaPlayer>
#include <QVideoSink>
#include <QVideoWidget>

namespace {
constexpr int RecordFps = 10;
}

QtVideoPlayer::QtVideoPlayer(QWidget *panel, std::unique_ptr<TalkAudio> talkAudio)
    : VideoPlayer(panel)
    , m_player(new QMediaPlayer(this))
    , m_audio(new QAudioOutput(this))
    , m_view(new QVideoWidget(panel))
    , m_service(new VideoServiceClient(this))
    , m_talk(
          new TalkSession(talkAudio ? std::move(talkAudio) : std::make_unique<QtTalkAudio>(), this))
{
    m_view->setAspectRatioMode(Qt::IgnoreAspectRatio);
    if (panel->layout())
        panel->layout()->addWidget(m_view);
    // Silent until setSound(true); the mute belongs to the audio output, so it carries over from
    // one stream to the next.
    m_audio->setMuted(true);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_view);
    connect(
        m_view->videoSink(), &QVideoSink::videoFrameChanged, this, &QtVideoPlayer::frameArrived);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString &text) {
            if (error == QMediaPlayer::NoError)
                return;
            m_openTimeout.stop();
            Q_EMIT notice(QStringLiteral("视频播放失败：") + text);
            // Only a live stream that has not yet shown a frame is reported as failed to open.
            // After the first frame, or with a recording, the notice alone goes out.
            if (m_live && !m_announced)
                Q_EMIT openVideoMessage(m_params.deviceNo, 1, m_channel);
        });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        // The end of a recording is normal, but a live stream has no end of its own, so reaching
        // one means that it broke off.
        if (s == QMediaPlayer::EndOfMedia && m_live && m_announced)
            Q_EMIT notice(QStringLiteral("视频流已中断：第%1路").arg(m_channel + 1));
    });
    m_openTimeout.setSingleShot(true);
    m_openTimeout.setInterval(15000);
    connect(&m_openTimeout, &QTimer::timeout, this, [this] {
        // A frame may have arrived just before the timeout was handled; the stream is then open
        // and must not be stopped.
        if (m_announced)
            return;
        m_player->stop();
        Q_EMIT notice(QStringLiteral("视频打开超时：第%1路").arg(m_channel + 1));
        Q_EMIT openVideoMessage(m_params.deviceNo, 1, m_channel);
    });
    connect(m_service, &VideoServiceClient::searchFinished, this, &VideoPlayer::searchFinished);
    connect(m_service, &VideoServiceClient::downloadProgress, this, &VideoPlayer::downloadProgress);
    connect(m_service, &VideoServiceClient::downloadFinished, this, &VideoPlayer::downloadFinished);
    connect(m_talk, &TalkSession::notice, this, &VideoPlayer::notice);
}

QtVideoPlayer::~QtVideoPlayer()
{
    // The recorder writes to m_recordFile, so the AVI is finished while both still exist.
    stopRecording();
}

void QtVideoPlayer::setService(const QString &server, int port)
{
    m_params.server = server;
    m_params.port = port;
    m_service->setServer(server, port);
}

void QtVideoPlayer::open(const VideoOpenParams &params)
{
    // Nothing plays yet: this sets the device and server that playChannel() uses, and
    // playChannel() does nothing until m_opened is set.
    m_params = params;
    m_opened = true;
    m_service->setServer(params.server, params.port);
}

void QtVideoPlayer::play(const QUrl &url, bool live)
{
    // The old stream goes before the flags change, so that whatever the player reports while
    // letting go of it is still judged by the old stream's flags.
    dropStream();
    m_live = live;
    m_announced = false;
    m_frames = 0;
    if (live) {
        // The stream is read here and handed to the player as a device: GStreamer's own HTTP
        // source would wait to fill its buffer, which a live stream never does.
        m_stream = m_service->openStream(url);
        // The player reads from the reply but does not own it; m_stream keeps it until
        // dropStream().
        m_player->setSourceDevice(m_stream, url);
    } else {
        m_player->setSource(url);
    }
    m_player->play();
    // Files get no time limit, since only a live stream announces its opening.
    if (live)
        m_openTimeout.start();
}

void QtVideoPlayer::playChannel(int channel)
{
    if (!m_opened)
        return;
    m_channel = channel;
    play(m_service->liveUrl(m_params.deviceNo, channel), true);
}

void QtVideoPlayer::dropStream()
{
    if (QNetworkReply *stream = m_stream) {
        m_stream = nullptr;
        // The player lets go of the device before the reply is aborted and deleted; otherwise it
        // could read from an object on its way out.
        m_player->setSource(QUrl());
        stream->abort();
        stream->deleteLater();
    }
}

void QtVideoPlayer::close()
{
    m_openTimeout.stop();
    // The recording is finished first, while its file is open and before the picture is torn down.
    stopRecording();
    m_player->stop();
    dropStream();
    m_player->setSource(QUrl());
    // Without a frame, snapshot() returns false after a close instead of saving the last picture
    // of the old stream.
    m_frame = QVideoFrame();
    m_opened = false;
    m_live = false;
    m_channel = -1;
    m_view->update();
}

void QtVideoPlayer::prepareSearch()
{
    // The HTTP service needs no preparation.
}

void QtVideoPlayer::searchRecordings(
    const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end)
{
    m_service->search(deviceNo, date, start, end);
}

void QtVideoPlayer::download(const QString &fileName, const QString &folder)
{
    m_service->download(fileName, folder);
}

void QtVideoPlayer::playFile(const QString &fileName, int protocol, int)
{
    // play() clears m_announced, so a timer left over from a live channel would stop this file and
    // report a timeout.
    m_openTimeout.stop();
    stopRecording();
    // The code decides how the name is read: as a path on this computer, or as a recording that
    // the service has to deliver.
    if (protocol == video::LocalFileCode)
        play(QUrl::fromLocalFile(fileName), false);
    else
        play(m_service->recordingUrl(fileName), false);
}

void QtVideoPlayer::pausePlayback(bool pause)
{
    if (pause)
        m_player->pause();
    else
        m_player->play();
}

void QtVideoPlayer::stopPlayback()
{
    m_player->stop();
}

void QtVideoPlayer::setSound(bool on)
{
    m_audio->setMuted(!on);
}

bool QtVideoPlayer::snapshot(const QString &fileName)
{
    // Saves the latest frame, and returns false when none has arrived since the last close or the
    // image cannot be written. The format is BMP whatever the file name's extension.
    const QImage image = m_frame.isValid() ? m_frame.toImage() : QImage();
    return !image.isNull() && image.save(fileName, "BMP");
}

bool QtVideoPlayer::startRecording(const QString &fileName)
{
    // A recording still running is finished first, because both use the same m_recordFile.
    stopRecording();
    m_recordFile.setFileName(fileName);
    if (!m_recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The size is fixed when the recording starts: that of the latest frame, or 320 by 240 when
    // none has arrived.
    const QSize size = m_frame.isValid() ? m_frame.size() : QSize(320, 240);
    m_recorder
        = std::make_unique<MjpegAviWriter>(&m_recordFile, size.width(), size.height(), RecordFps);
    return true;
}

void QtVideoPlayer::stopRecording()
{
    if (!m_recorder)
        return;
    // finish() still needs the open file, so the writer is completed and removed before the file
    // is closed.
    m_recorder->finish();
    m_recorder.reset();
    m_recordFile.close();
}

void QtVideoPlayer::frameArrived(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_frame = frame;
    ++m_frames;
    // Runs once per live stream: play() clears the flag, and the first valid frame sets it and
    // ends the wait. Recordings pass by, as m_live is false for them.
    if (m_live && !m_announced) {
        m_announced = true;
        m_openTimeout.stop();
        Q_EMIT openVideoMessage(m_params.deviceNo, 0, m_channel);
    }
    if (m_recorder) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // A frame that cannot be encoded is left out and the recording goes on; a frame that
        // cannot be written ends it with a notice.
        if (frame.toImage().save(&buffer, "JPEG", 80) && !m_recorder->addFrame(jpeg)) {
            Q_EMIT notice(QStringLiteral("录像写入失败：") + m_recordFile.fileName());
            m_recorder.reset();
            m_recordFile.close();
        }
    }
}

void QtVideoPlayer::stopTalk(const QString &)
{
    m_talk->stop();
}

void QtVideoPlayer::setTalkServerIp(const QString &address)
{
    m_talkServer = address;
}

void QtVideoPlayer::setTalkServerAddress(const QString &address)
{
    m_talkServer = address;
}

void QtVideoPlayer::connectTalk(const VideoOpenParams &params)
{
    // Only remembers where to talk; startTalk() makes the connection. A later setTalkServerIp() or
    // setTalkServerAddress() replaces the server but keeps the port and device.
    m_talkServer = params.server;
    m_talkPort = params.port;
    m_talkDevice = params.deviceNo;
}

void QtVideoPlayer::startTalk()
{
    // Without a device from connectTalk() there is no one to talk to, and the call does nothing.
    if (m_talkDevice.isEmpty())
        return;
    // talkUrl() is given the device alone, so the client must know the talk server and port before
    // the address is asked for.
    m_service->setServer(m_talkServer, m_talkPort);
    m_talk->start(m_service->talkUrl(m_talkDevice));
}
