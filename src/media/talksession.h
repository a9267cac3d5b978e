#pragma once
// Voice talk with a vehicle through the video service: the microphone's PCM goes out as binary
// WebSocket messages to /talk, the PCM that comes back is played. "对讲已连接" is said only when
// sound has gone out and the vehicle's sound has come back. Main thread.
#include "media/talkaudio.h"

#include <QAudioFormat>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

class QWebSocket;

class TalkSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Waiting, Talking };

    explicit TalkSession(std::unique_ptr<TalkAudio> audio, QObject *parent = nullptr);
    ~TalkSession() override;

    // 8000 Hz, mono, signed 16-bit samples (little-endian on the wire).
    static QAudioFormat format();
    // How long the opened devices and the service may take until the vehicle is heard.
    void setAnswerTimeoutMs(int ms) { m_answerTimeout.setInterval(ms); }

    // Opens the devices, then the service's talk endpoint (ws://server:port/talk?dev=...).
    void start(const QUrl &url);
    // Ends the talk quietly (the operator's own stop).
    void stop();
    State state() const { return m_state; }
    qint64 bytesSent() const { return m_sent; }
    qint64 bytesPlayed() const { return m_played; }

Q_SIGNALS:
    // "对讲已连接", failures and a talk that broke off: for the operator.
    void notice(const QString &text);
    void stateChanged(TalkSession::State state);

private:
    void setState(State state);
    // Closes the connection and the devices without a word.
    void release();
    void fail(const QString &reason);
    void sendCaptured();
    void play(const QByteArray &pcm);

    std::unique_ptr<TalkAudio> m_audio;
    QWebSocket *m_socket = nullptr;
    State m_state = State::Idle;
    QTimer m_answerTimeout;
    QByteArray m_odd; // a captured byte waiting for its sample's other half
    qint64 m_sent = 0;
    qint64 m_played = 0;
    quint64 m_run = 0; // counts the talks started, so that a late failure finds its own
};
