/*
 * Runs one voice talk at a time: captured PCM goes out over a WebSocket, and PCM that comes in is
 * written to the playback device. The state goes from Idle to Connecting when the devices are
 * open, to Waiting when the socket is connected, and to Talking once sound has passed both ways.
 * One timer covers the whole stretch up to Talking. Every ending goes through release(), which
 * silences the socket and the devices before the state returns to Idle.
 */
#include "media/talksession.h"

#include <QWebSocket>

namespace {
constexpr int AnswerTimeoutMs = 10000;
}

TalkSession::TalkSession(std::unique_ptr<TalkAudio> audio, QObject *parent)
    : QObject(parent)
    , m_audio(std::move(audio))
{
    // The unique_ptr is the sole owner; a QObject parent left in place could delete the device
    // object a second time.
    m_audio->setParent(nullptr);
    m_answerTimeout.setSingleShot(true);
    m_answerTimeout.setInterval(AnswerTimeoutMs);
    connect(&m_answerTimeout, &QTimer::timeout, this,
        [this] { fail(QStringLiteral("没有收到车辆的声音")); });
    // A device reports its failure from inside its own signal; releasing it there would delete
    // the object that is still emitting. The failure is taken up once the emission has returned,
    // and only for the talk it broke off.
    connect(m_audio.get(), &TalkAudio::failed, this, [this](const QString &error) {
        if (m_state == State::Idle)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, error, run = m_run] {
                // run holds the number of the talk that failed. If talk 3 breaks off and talk 4
                // starts before this call is delivered, 3 differs from 4 and the new talk goes on.
                if (run == m_run && m_state != State::Idle)
                    fail(error);
            },
            Qt::QueuedConnection);
    });
}

TalkSession::~TalkSession()
{
    release();
}

QAudioFormat TalkSession::format()
{
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

void TalkSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void TalkSession::start(const QUrl &url)
{
    stop();
    QString error;
    // The devices first: without a microphone the operator hears so before anything is sent.
    if (!m_audio->start(format(), &error)) {
        Q_EMIT notice(error);
        return;
    }
    ++m_run;
    m_sent = 0;
    m_played = 0;
    m_odd.clear();
    connect(m_audio->capture(), &QIODevice::readyRead, this, &TalkSession::sendCaptured);
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, [this] {
        setState(State::Waiting);
        // Sends what the device already holds, without waiting for its next readyRead; the state
        // must be Waiting by now or the bytes would be dropped.
        sendCaptured();
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &TalkSession::play);
    // Qt 6.4 names the signal error (errorOccurred from 6.5).
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) {
            if (m_socket)
                fail(m_socket->errorString());
        });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        // release() clears m_socket first, so a null here means that this side ended the talk and
        // there is nothing to report.
        if (!m_socket)
            return;
        if (m_state == State::Talking) {
            stop();
            Q_EMIT notice(QStringLiteral("对讲已断开"));
        } else {
            fail(QStringLiteral("视频服务关闭了对讲连接"));
        }
    });
    setState(State::Connecting);
    m_answerTimeout.start();
    m_socket->open(url);
}

void TalkSession::sendCaptured()
{
    QIODevice *capture = m_audio->capture();
    if (!capture)
        return;
    // The device is read even when the sound is to be dropped, so that no old sound piles up in
    // it. A sample is two bytes: of 321 bytes read, 320 are sent and one waits in m_odd; a next
    // read of 319 then makes 320 again.
    QByteArray pcm = m_odd + capture->readAll();
    m_odd.clear();
    // Before the service answers the handshake the microphone's sound is dropped, not queued.
    if (m_state != State::Waiting && m_state != State::Talking)
        return;
    if (pcm.size() % 2) {
        m_odd = pcm.right(1);
        pcm.chop(1);
    }
    if (pcm.isEmpty())
        return;
    m_socket->sendBinaryMessage(pcm);
    m_sent += pcm.size();
}

void TalkSession::play(const QByteArray &pcm)
{
    if (m_state != State::Waiting && m_state != State::Talking)
        return;
    // write() gives -1 on failure, which counts as nothing played.
    if (QIODevice *out = m_audio->playback())
        m_played += qMax<qint64>(0, out->write(pcm));
    // Checked only when a message arrives: if sound comes back before any has gone out, the state
    // stays Waiting until the first message after a send.
    if (m_state == State::Waiting && m_sent > 0 && m_played > 0) {
        m_answerTimeout.stop();
        setState(State::Talking);
        Q_EMIT notice(QStringLiteral("对讲已连接"));
    }
}

void TalkSession::fail(const QString &reason)
{
    // Ended first, so whoever receives the notice finds the state Idle, and a new talk started
    // from there is not stopped again.
    stop();
    Q_EMIT notice(QStringLiteral("对讲失败：") + reason);
}

void TalkSession::stop()
{
    release();
    setState(State::Idle);
}

void TalkSession::release()
{
    m_answerTimeout.stop();
    if (QWebSocket *socket = m_socket) {
        // Cleared and disconnected before abort(), whose disconnected signal would otherwise
        // report a failure. The deletion is deferred because this may run inside one of the
        // socket's own signals.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (QIODevice *capture = m_audio->capture())
        capture->disconnect(this);
    m_audio->stop();
    m_odd.clear();
}
