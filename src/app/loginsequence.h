#pragma once
// The login sequence without its windows, as a state machine driven by signals: settings query
// Q001 on a worker, the monitoring connection and the login line, then the wait for the reply
// (reported by the session through replyReceived()), ended by the reply, the time-out or
// cancel(), and what the reply code means. Each phase, the settings query and the wait for the
// reply, ends with a message after waitMs at most. Nothing in it turns the event loop.
#include "core/textcipher.h"
#include "link/asynccall.h"
#include "link/loginstate.h"
#include "link/serversettings.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class MonitorLink;

struct LoginOutcome
{
    // Cancelled: the operator ended the login.
    enum class Kind { Success, Refused, Error, Cancelled };
    Kind kind = Kind::Error;
    QString message; // the text to show for Refused and Error
};

class LoginSequence : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultWaitMs = 30000;

    LoginSequence(const LoginState *state, ServerSettings *settings, MonitorLink *monitor,
        QObject *parent = nullptr);

    void setCipher(const TextCipher &cipher) { m_cipher = cipher; }
    void setWaitMs(int ms) { m_waitMs = ms; }
    int waitMs() const { return m_waitMs; }

    // The GET of Q001 (through ServiceClient by default); runs on a worker thread, and gives up
    // soon after *cancelled turns true.
    std::function<QByteArray(const QString &url, const std::atomic_bool *cancelled)> fetch;

    // Starts a login; false (and nothing done) while one runs. finished() reports the outcome;
    // Success means the reply code was 2 and the caller then does the success step.
    bool start(const QString &userName, const QString &password);
    bool running() const { return m_phase != Phase::Idle; }
    // Ends a running login at once: the connection and what it still had queued are dropped,
    // nobody is logged in, and finished() reports Cancelled. No effect otherwise.
    void cancel();
    // The logged-in flag was set by a reply; the wait ends once the current lines are handled.
    void replyReceived();

Q_SIGNALS:
    // Each attempt begins: any session ends and the server settings are read again.
    void attemptStarted();
    // The address services of the reply, in reply order (an empty list first).
    void addressServices(const QStringList &services);
    // The login line is about to go out for this user.
    void signingIn(const QString &userName, const QString &password);
    // The wait ended without success: nobody is logged in.
    void waitAbandoned();
    void finished(const LoginOutcome &outcome);

private:
    enum class Phase { Idle, Fetching, Waiting };
    void startAttempt();
    void settingsFetched(const QByteArray &reply);
    void endFetch();
    void concludeWait();
    void fail(const LoginOutcome &outcome);
    void finish(const LoginOutcome &outcome);

    const LoginState *m_state;
    ServerSettings *m_settings;
    MonitorLink *m_monitor;
    TextCipher m_cipher;
    int m_waitMs = DefaultWaitMs;
    Phase m_phase = Phase::Idle;
    quint64 m_attemptId = 0; // a late Q001 reply of an ended attempt is dropped
    AsyncHandle m_fetch;
    int m_attempts = 0; // of this session, for the repeat of the first one
    QString m_userName;
    QString m_password;
    QTimer m_timeout;
};
