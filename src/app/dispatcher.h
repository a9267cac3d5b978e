#pragma once
// Handles one received line of the monitoring connection: splits type and argument and acts on
// the type (login reply, fleet updates, notices, reply windows). Has no widgets: windows of
// other features hang on its signals. It reads the login values and reports what changes them
// (the login reply, SC_OK) through signals. Main thread only; never throws.
#include "core/textcipher.h"
#include "link/loginstate.h"
#include "queries/dutycheck.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <optional>

class FleetModel;
class NotifySink;
struct VehicleRecord;

struct PictureNotice
{
    QString deviceNo;
    int channel = 0; // from 0
    QString address; // full URL, "%addr" replaced
    QString name; // plate (or device number) + "_" + (channel + 1)
    QDateTime time;
};

class Dispatcher : public QObject
{
    Q_OBJECT
public:
    Dispatcher(
        const LoginState *state, FleetModel *fleet, NotifySink *sink, QObject *parent = nullptr);
    ~Dispatcher() override;

    void setCipher(const TextCipher &cipher) { m_cipher = cipher; }

    // Set by the terminal parameter query when it sends one.
    void setParameterQueryPending(bool pending) { m_parameterPending = pending; }
    bool parameterQueryPending() const { return m_parameterPending; }

    void handleLine(const QString &line);

    static QString checkStationResultText(
        const QStringList &items, const TextCipher &cipher, const QTime &now);

Q_SIGNALS:
    // CS_LOGINREPLAY: any reply logs in (LoginState::applyReply).
    void loginReplied(const LoginReply &reply);
    // SC_OK: the server confirms the link; it logs in too.
    void linkConfirmed();
    // Code 3: the logged-in user's settings cache is stale.
    void settingsCacheInvalid(const QString &userName);
    // Code 2: the address lookup worker may run.
    void addressLookupEnabled();
    void statusText(const QString &text);
    // SC_PARVALUE with a pending query, 2+ items and a known vehicle: the result window's data.
    void parameterResult(
        const QString &deviceNo, const QString &plate, const QString &parameterText);
    void stationCheck(const StationCheck &check);
    void pictureReceived(const PictureNotice &picture);
    void pictureError(const QString &deviceNo);

private:
    void dispatch(QStringView type, QStringView argument);
    void loginReply(const QStringList &items);
    const VehicleRecord *vehicle(const QString &deviceNo) const;

    const LoginState *m_state;
    FleetModel *m_fleet;
    NotifySink *m_sink;
    TextCipher m_cipher;
    bool m_parameterPending = false;
};
