/*
 * Turns the asynchronous login into one blocking call, in which a refused start and a timeout also
 * come back as Kind::Error.
 */
#pragma once
// Tests only: starts a session's login and turns the event loop until its outcome arrives.
#include "app/session.h"

#include <QTest>

inline LoginOutcome loginAndWait(Session &session, const QString &user, const QString &password,
    bool rememberPassword = false, int timeoutMs = 60000)
{
    LoginOutcome outcome {LoginOutcome::Kind::Error, QStringLiteral("no outcome")};
    bool done = false;
    // Declared after the captured locals, so it is destroyed first and cuts the connection before
    // they go.
    QObject context;
    QObject::connect(&session, &Session::loginFinished, &context, [&](const LoginOutcome &o) {
        outcome = o;
        done = true;
    });
    if (!session.login(user, password, rememberPassword))
        return {LoginOutcome::Kind::Error, QStringLiteral("a login was already running")};
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        return {LoginOutcome::Kind::Error, QStringLiteral("no outcome in time")};
    return outcome;
}
