#pragma once
// Duty checks ("查岗") of a supervisor: with --check-station-every N every logged-in operator
// gets an SC_CHECKSTATION request every N seconds; an answer (CS_CHECKSTATIONRES) to an open
// request is passed on as SC_CHECKSTATIONRES to every logged-in connection, as a supervisor's
// console would get it; an answer to an unknown request is refused.
#include "core/textcipher.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class DutyCheckService : public QObject
{
    Q_OBJECT
public:
    using Broadcast = std::function<void(const QByteArray &line)>;
    DutyCheckService(const TextCipher &cipher, Broadcast broadcast, QObject *parent = nullptr);

    void start(double periodSeconds);
    // Sends one request now; returns its number.
    int ask();
    // The answer line's argument from a user of a unit; the line to send back to the asker
    // when refused, empty when accepted (and passed on).
    QByteArray answer(const QString &user, const QString &unit, const QByteArray &argument);

private:
    TextCipher m_cipher;
    Broadcast m_broadcast;
    QTimer m_timer;
    int m_next = 1;
    QSet<int> m_open;
};
