#pragma once
// The monitoring connection as the main window uses it: connect, send lines, hand received
// lines to the dispatcher every 10 ms (`tmr2`), keep-alive (`tmrcontest`) and the watchdog
// (`tmrcheckcon`) that reconnects and logs in again after a silence. Main thread only; the
// reader thread only queues lines.
#include "core/textcipher.h"
#include "link/loginstate.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

struct LinkShared;
class TreadThread;

class MonitorLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int KeepAliveMs = 150000;
    static constexpr int WatchdogTickMs = 10000;
    static constexpr int SilenceLimitMs = 180000;

    MonitorLink(LoginState *state, QObject *parent = nullptr);
    ~MonitorLink() override;

    void setCipher(const TextCipher &cipher) { m_cipher = cipher; }
    void setLineHandler(std::function<void(const QString &)> handler) { m_handler = std::move(handler); }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    // Intervals of keep-alive, watchdog tick and the silence that triggers a reconnect.
    void setIntervals(int keepAliveMs, int watchdogTickMs, int silenceLimitMs);
    void setLineCap(qsizetype bytes);

    void connectMonitor(const QString &host, int port);
    bool sendLine(const QString &text);
    bool isConnected() const;
    qsizetype pendingLines() const;
    void close();
    void stopSupervision(); // keep-alive and watchdog off

    static QString loginLine(const TextCipher &cipher, const QString &user, const QString &password);
    static QString reloginLine(const TextCipher &cipher, const QString &user, const QString &password);
    // Asks the server for the whole vehicle list again.
    static QString listRefreshLine(const TextCipher &cipher, const QString &user, const QString &password);

    QTimer *tmr2() { return &m_tmr2; }
    QTimer *tmrcheckcon() { return &m_tmrcheckcon; }
    QTimer *tmrcontest() { return &m_tmrcontest; }

Q_SIGNALS:
    // First panel of the status bar.
    void statusText(const QString &text);
    // An operator notice ("提示" or "错误").
    void notice(const QString &title, const QString &text);

private:
    void drain();
    void keepAlive();
    void watchdog();

    LoginState *m_state;
    TextCipher m_cipher;
    std::shared_ptr<LinkShared> m_shared;
    TreadThread *m_reader = nullptr;
    std::function<void(const QString &)> m_handler;
    QTimer m_tmr2;
    QTimer m_tmrcheckcon;
    QTimer m_tmrcontest;
    int m_connectTimeoutMs = 5000;
    int m_silenceLimitMs = SilenceLimitMs;
    QDateTime m_lastConnect;
};
