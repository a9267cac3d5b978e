#pragma once
// The login sequence without its windows: settings query Q001, the monitoring connection, the
// login line and the wait for the reply with the event loop turning, and what the reply code
// means. The main window supplies the window parts as hooks. While the wait turns the event
// loop, anything may run: a second run is refused and cancel() ends the wait at its next turn.
#include "core/textcipher.h"
#include "link/loginstate.h"
#include "link/serversettings.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class MonitorLink;

struct LoginOutcome
{
    // Cancelled: the operator ended the wait; Busy: a login was already running (nothing done).
    enum class Kind { Success, Refused, Error, Cancelled, Busy };
    Kind kind = Kind::Error;
    QString message; // the text to show for Refused and Error
};

class LoginSequence
{
public:
    static constexpr int DefaultWaitMs = 30000;

    LoginSequence(LoginState *state, ServerSettings *settings, MonitorLink *monitor);

    void setCipher(const TextCipher &cipher) { m_cipher = cipher; }
    void setWaitMs(int ms) { m_waitMs = ms; }
    int waitMs() const { return m_waitMs; }

    // Server settings reload from the configuration (start of every run).
    std::function<void()> reloadServer;
    // Ends any session: timers, logged-in flag, main window hidden, connection closed, fleet
    // and settings emptied.
    std::function<void()> stopSession;
    // The address services of the reply, in reply order (called with an empty list first).
    std::function<void(const QStringList &)> addressServices;
    // The GET of Q001 (httpGet's bytes by default).
    std::function<QByteArray(const QString &url)> fetch;

    // Success means the reply code was 2; the caller then does the success step.
    LoginOutcome run(const QString &userName, const QString &password);
    bool running() const { return m_running; }
    // Ends a running login at the next turn of its wait: the connection and what it still had
    // queued are dropped, nobody is logged in, and run() returns Cancelled. No effect otherwise.
    void cancel();

private:
    LoginOutcome runOnce(const QString &userName, const QString &password);
    LoginOutcome cancelled();
    LoginOutcome failed(const LoginOutcome &outcome);

    LoginState *m_state;
    ServerSettings *m_settings;
    MonitorLink *m_monitor;
    TextCipher m_cipher;
    int m_waitMs = DefaultWaitMs;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_repeat = false;
};
