#pragma once
// The monitoring connection as the main window uses it: connect, send lines, hand received
// lines to the dispatcher every 10 ms (`drainTimer`), keep-alive (`keepAliveTimer`) and the
// watchdog (`watchdogTimer`) that reconnects and logs in again after a silence. A connection
// lost while the operator is logged in (closed by the server, a failed read, a full queue, a
// stuck send) is reconnected at once and then with a growing delay. It reads the login values
// through a const view and keeps its own counts. Main thread only; the reader thread only
// queues received lines, the writer thread only writes what a full socket did not take.
#include "core/textcipher.h"
#include "link/loginstate.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class AsyncCall;
struct LinkShared;
class QThreadPool;
class SocketReader;
class SocketWriter;

class MonitorLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int DrainIntervalMs = 10;
    static constexpr int KeepAliveMs = 150000;
    static constexpr int WatchdogTickMs = 10000;
    static constexpr int SilenceLimitMs = 180000;

    explicit MonitorLink(const LoginState *state, QObject *parent = nullptr);
    ~MonitorLink() override;

    void setCipher(const TextCipher &cipher) { m_cipher = cipher; }
    void setLineHandler(std::function<void(const QString &)> handler)
    {
        m_handler = std::move(handler);
    }
    // Bounds the connect (name resolution included) and, by default, every send.
    void setConnectTimeoutMs(int ms);
    // Intervals of keep-alive, watchdog tick and the silence that triggers a reconnect.
    void setIntervals(int keepAliveMs, int watchdogTickMs, int silenceLimitMs);
    void setLineCap(qsizetype bytes);
    // Bytes of received text that may wait for the drain.
    void setQueueCap(qsizetype bytes);
    // How long a line may wait for a server that stops reading.
    void setSendTimeoutMs(int ms);
    // Bytes that may wait to be written before the server counts as no longer reading.
    void setWriteBacklogCap(qsizetype bytes);
    // Delays between reconnect attempts after a lost connection (tests shorten them).
    void setBackoff(int firstMs, int maxMs);
    // 0 after a connection that delivered lines, then firstMs, doubling up to maxMs.
    static int backoffDelayMs(int failures, int firstMs, int maxMs);

    // Connects on a worker, so a server that does not answer cannot freeze the window; until the
    // connect ends the link is unconnected. `done` runs on this thread with the outcome unless a
    // later connect, close() or abandon() replaced this one, or `context` has gone.
    void connectMonitor(const QString &host, int port, QObject *context = nullptr,
        std::function<void(bool connected)> done = {});
    bool isConnecting() const { return m_connect != nullptr; }
    // Hands the line to the connection without waiting for the server to take it: what the
    // socket does not take at once goes out on the writer thread. False when the line cannot go
    // out (no connection, or it failed); a failure, also one that comes later on the writer
    // thread (a failed write, a server that stops reading for the send time-out), closes the
    // connection and is told through notice().
    bool sendLine(const QString &text);
    // Bytes handed to sendLine() that wait for the writer thread.
    qsizetype pendingWriteBytes() const;
    bool isConnected() const;
    qsizetype pendingLines() const;
    qsizetype pendingBytes() const;
    void close();
    // Closes the connection and drops it with every line it still had queued: nothing it
    // received is handled afterwards (a cancelled login must not be logged in by a late reply).
    void abandon();
    // While the login waits for its reply a lost connection is not recovered at once: the
    // reconnect would reset the reply the login is about to read. It is recovered when the wait
    // ends with the user logged in.
    void setLoginWaiting(bool waiting);
    void stopSupervision(); // keep-alive, watchdog and reconnect attempts off
    // Connects since the login began (the status text counts them).
    void resetConnectCount() { m_connectCount = 0; }
    // When a line last arrived; null: nothing received since the last connect.
    QDateTime lastReceive() const { return m_lastReceive; }

    static QString loginLine(
        const TextCipher &cipher, const QString &user, const QString &password);
    static QString reloginLine(
        const TextCipher &cipher, const QString &user, const QString &password);
    // Asks the server for the whole vehicle list again.
    static QString listRefreshLine(
        const TextCipher &cipher, const QString &user, const QString &password);

    QTimer *drainTimer() { return &m_drainTimer; }
    QTimer *watchdogTimer() { return &m_watchdogTimer; }
    QTimer *keepAliveTimer() { return &m_keepAliveTimer; }

Q_SIGNALS:
    // First panel of the status bar.
    void statusText(const QString &text);
    // An operator notice ("提示" or "错误").
    void notice(const QString &title, const QString &text);
    // A new connection begins: the reply of the previous one no longer counts.
    void connecting();

private:
    void drain();
    // Reading the local time costs more than handling a position line; the watchdog counts in
    // seconds, so one reading serves the lines of the same few milliseconds.
    void stampReceive();
    void keepAlive();
    void watchdog();
    void onConnectionLost(quint64 serial, const QString &noticeText);
    // A connection lost while logged in: reconnect now, or after the delay while it fails.
    void recover(const QString &noticeText);
    // Connect and log in again; schedules the next attempt when the connect fails.
    void reconnect();
    void dropPendingConnect();
    // Tells the operator of a failed write of connection `serial` once; false when none waits.
    bool tellWriteFailure(quint64 serial);

    const LoginState *m_state;
    TextCipher m_cipher;
    std::shared_ptr<LinkShared> m_shared;
    SocketReader *m_reader = nullptr;
    // Connects wait here, not behind address lookups in the global pool.
    std::unique_ptr<QThreadPool> m_connectPool;
    std::shared_ptr<AsyncCall> m_connect;
    std::unique_ptr<SocketWriter> m_writer;
    std::function<void(const QString &)> m_handler;
    QTimer m_drainTimer;
    QTimer m_watchdogTimer;
    QTimer m_keepAliveTimer;
    int m_connectTimeoutMs = 5000;
    int m_sendTimeoutMs = 5000;
    int m_backoffFirstMs = 1000;
    int m_backoffMaxMs = 60000;
    QTimer m_retry;
    int m_failures = 0; // reconnects since a line last arrived
    static constexpr int StableConnectionMs = 10000;
    bool m_loginWaiting = false;
    bool m_lossDeferred = false;
    bool m_lossPending = false; // handled once the lines received before it are
    quint64 m_lossSerial = 0;
    QString m_lossNotice;
    int m_silenceLimitMs = SilenceLimitMs;
    QDateTime m_lastConnect;
    int m_connectCount = 0;
    QDateTime m_lastReceive;
    qint64 m_stampMs = 0; // when m_lastReceive was read from the clock
    static constexpr qint64 StampResolutionMs = 20;
};
