#include "app/dispatcher.h"

#include "core/logging.h"
#include "fleet/fleetmodel.h"
#include "link/notifysink.h"
#include "media/photocapture.h"

#include <exception>

namespace {
class ModelTarget final : public FleetTarget
{
public:
    explicit ModelTarget(FleetModel *model)
        : m_model(model)
    { }
    void setLoggedIn(bool on) override { m_model->setLoggedIn(on); }
    void applyVehicleInfo(QStringView a) override { m_model->applyVehicleInfo(a); }
    void applyPosition(QStringView a) override { m_model->applyPosition(a); }
    void endOfList() override { m_model->endOfList(); }
    void applyPlaceText(QStringView a) override { m_model->applyPlaceText(a); }
    void applyDriverReport(QStringView a) override { m_model->applyDriverReport(a); }
    void applyOffline(QStringView a) override { m_model->applyOffline(a); }
    const VehicleRecord *vehicleByDevice(QStringView d) const override
    {
        return m_model->vehicleByDevice(d);
    }

private:
    FleetModel *m_model;
};
} // namespace

Dispatcher::Dispatcher(
    const LoginState *state, FleetModel *fleet, NotifySink *sink, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_modelTarget(fleet ? std::make_unique<ModelTarget>(fleet) : nullptr)
    , m_target(m_modelTarget.get())
    , m_sink(sink)
{ }

Dispatcher::~Dispatcher() = default;

const VehicleRecord *Dispatcher::vehicle(const QString &deviceNo) const
{
    return m_target ? m_target->vehicleByDevice(deviceNo) : nullptr;
}

void Dispatcher::handleLine(const QString &line)
{
    // Item 0 is the type, item 1 the argument; anything after a second blank is ignored. Views
    // into the line: a position report needs no copy and no split.
    const QStringView text(line);
    const qsizetype blank = text.indexOf(u' ');
    const QStringView type = blank < 0 ? text : text.left(blank);
    QStringView argument;
    if (blank >= 0) {
        argument = text.mid(blank + 1);
        if (const qsizetype next = argument.indexOf(u' '); next >= 0)
            argument = argument.left(next);
    }
    try {
        dispatch(type, argument);
    } catch (const std::exception &e) {
        // A line whose handling fails is dropped.
        qCWarning(lcLink) << "dropped a line whose handling failed:" << e.what() << line.left(200);
    }
}

void Dispatcher::dispatch(QStringView type, QStringView argument)
{
    // The stream is nearly all position reports: those first.
    if (type == QLatin1String("CS_GPSPOS") || type == QLatin1String("SS_GPSPOS")) {
        if (m_target)
            m_target->applyPosition(argument);
        return;
    }
    const auto note = [this](const QString &text) {
        if (m_sink)
            m_sink->notify(QStringLiteral("提示"), text);
    };
    const auto split = [argument] { return argument.toString().split(u','); };

    if (type == QLatin1String("CS_LOGINREPLAY")) {
        loginReply(split());
    } else if (type == QLatin1String("SC_DRIVERINFO")) {
        if (m_target)
            m_target->applyDriverReport(argument);
    } else if (type == QLatin1String("CS_INFO")) {
        if (m_target)
            m_target->applyVehicleInfo(argument);
    } else if (type == QLatin1String("CS_LOGINEND")) {
        if (m_target)
            m_target->endOfList();
    } else if (type == QLatin1String("CS_CONTEST")) {
        if (m_sink)
            m_sink->appendLog(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                + QStringLiteral(" 链路保持应答"));
    } else if (type == QLatin1String("SC_PARVALUE")) {
        if (!m_parameterPending) {
            qCDebug(lcLink) << "dropped SC_PARVALUE without a pending query";
            return;
        }
        m_parameterPending = false;
        note(argument.toString());
        const QStringList items = split();
        if (items.size() >= 2) {
            if (const VehicleRecord *v = vehicle(items[0]))
                Q_EMIT parameterResult(items[0], v->plate, items[1]);
        }
    } else if (type == QLatin1String("SC_OK")) {
        Q_EMIT linkConfirmed();
        if (m_target)
            m_target->setLoggedIn(true);
        Q_EMIT statusText(QStringLiteral("状态：正常"));
    } else if (type == QLatin1String("SC_CHECKSTATION")) {
        const QStringList items = split();
        StationCheck check;
        check.idText = items.value(0);
        bool ok = false;
        const int id = check.idText.toInt(&ok);
        if (ok)
            check.id = id;
        if (items.size() > 1)
            check.from = m_cipher.decryptFromHex(items[1]);
        if (items.size() > 2)
            check.content = m_cipher.decryptFromHex(items[2]);
        Q_EMIT stationCheck(check);
    } else if (type == QLatin1String("SC_INSTATIONRES")) {
        note(argument.toString());
    } else if (type == QLatin1String("SC_CHECKSTATIONRES")) {
        note(checkStationResultText(split(), m_cipher, QTime::currentTime()));
    } else if (type == QLatin1String("$WZX")) {
        if (m_target)
            m_target->applyPlaceText(argument);
    } else if (type == QLatin1String("SC_GETPIC")) {
        const QStringList items = split();
        if (items.size() < 4) {
            qCDebug(lcLink) << "dropped SC_GETPIC with" << items.size() << "items";
            return;
        }
        PictureNotice picture;
        picture.deviceNo = items[0];
        bool ok = false;
        picture.channel = items[2].toInt(&ok);
        if (!ok)
            picture.channel = 0;
        picture.address
            = photo::pictureAddress(items[3], m_state->pictureBaseUrl, m_state->serverAddress);
        const VehicleRecord *v = vehicle(items[0]);
        const QString owner = v ? v->plate : items[0];
        picture.name = owner + u'_' + QString::number(picture.channel + 1);
        picture.time = QDateTime::currentDateTime();
        Q_EMIT pictureReceived(picture);
        // The notice names the vehicle, not the list entry (whose channel it states already).
        note(QStringLiteral("收到“") + owner + QStringLiteral("”")
            + QString::number(picture.channel + 1) + QStringLiteral("路图片"));
    } else if (type == QLatin1String("SC_GETPIC_ERROR")) {
        Q_EMIT pictureError(split().value(0));
        note(QStringLiteral("图片回传错误"));
    } else if (type == QLatin1String("SC_REPLAY")) {
        const QStringList items = split();
        if (items.size() < 2) {
            note(argument.toString());
        } else if (const VehicleRecord *v = vehicle(items[0])) {
            note(QStringLiteral("车辆：") + v->plate + u';' + items[1]);
        }
    } else if (type == QLatin1String("CS_DOFFLINE")) {
        if (m_target)
            m_target->applyOffline(argument);
    } else if (type == QLatin1String("SS_INVALID_CMD")) {
        note(argument.toString());
    } else {
        // SC_GPSPOSITION, SC_GPSALARM, SC_LOGINUSERINFO, SC_LOGINUSERINFOEND, SS_CUTOFF,
        // SS_RECVPOWER and every unknown type: ignored.
        qCDebug(lcLink) << "ignored a line of type" << type;
    }
}

void Dispatcher::loginReply(const QStringList &items)
{
    LoginReply reply;
    const QString code = items.value(0);
    if (items.size() == 3 && code == QLatin1String("2")) {
        reply.result = 2;
        bool ok = false;
        if (const int v = items[1].toInt(&ok); ok)
            reply.userLevel = v;
        if (const int v = items[2].toInt(&ok); ok)
            reply.editRestricted = v;
    } else if (code == QLatin1String("1")) {
        reply.result = 1;
    } else if (code == QLatin1String("3")) {
        reply.result = 3;
    }
    Q_EMIT loginReplied(reply);
    if (m_target)
        m_target->setLoggedIn(true);
    if (reply.result == 2)
        Q_EMIT addressLookupEnabled();
    else if (reply.result == 3)
        Q_EMIT settingsCacheInvalid(m_state->userName);
}

QString Dispatcher::checkStationResultText(
    const QStringList &items, const TextCipher &cipher, const QTime &now)
{
    return QStringLiteral("查岗应答信息：应答时间：") + now.toString(QStringLiteral("hh:mm"))
        + QStringLiteral("<br>用户：") + items.value(0) + QStringLiteral("<br>单位：")
        + cipher.decryptFromHex(items.value(1)) + QStringLiteral("<br>内容：")
        + cipher.decryptFromHex(items.value(2));
}
