/*
 * Cuts a line from the link into type and argument and passes the argument on by type: vehicle
 * data to the fleet, notices to the sink, the rest as signals. handleLine() is the entry,
 * dispatch() picks the branch and loginReply() reads the login codes. Fleet and sink may be null
 * and are checked before use; the login state is used unchecked and must be there.
 * m_parameterPending links a parameter query with its answer.
 */
#include "app/dispatcher.h"

#include "core/logging.h"
#include "fleet/fleetmodel.h"
#include "link/notifysink.h"
#include "media/photocapture.h"

#include <exception>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Index of the first blank, or -1. Every line is scanned to its second blank, and the position
// reports are nearly all of them: eight characters a compare.
qsizetype findBlank(QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi16(' ');
    // The bound keeps the eight-character load inside the text; the load is unaligned because a
    // view may start at any character.
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // The mask has two bits per character, hence the halving: a blank at index 3 of the block
        // sets bits 6 and 7, the count of trailing zeros is 6, and 6 / 2 is 3. The count is
        // undefined for a zero mask, so the mask is tested first.
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chars, blank)))
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    // Handles the last characters, fewer than eight, or the whole text without SSE2.
    for (; i < size; ++i) {
        if (data[i] == u' ')
            return i;
    }
    return -1;
}
} // namespace

Dispatcher::Dispatcher(
    const LoginState *state, FleetModel *fleet, NotifySink *sink, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_fleet(fleet)
    , m_sink(sink)
{ }

Dispatcher::~Dispatcher() = default;

const VehicleRecord *Dispatcher::vehicle(const QString &deviceNo) const
{
    // Callers must expect null, if only because there may be no fleet.
    return m_fleet ? m_fleet->vehicleByDevice(deviceNo) : nullptr;
}

void Dispatcher::handleLine(const QString &line)
{
    // Item 0 is the type, item 1 the argument; anything after a second blank is ignored. Views
    // into the line: a position report needs no copy and no split.
    const QStringView text(line);
    const qsizetype blank = findBlank(text);
    const QStringView type = blank < 0 ? text : text.left(blank);
    QStringView argument;
    if (blank >= 0) {
        // "CS_INFO a,b c" gives the argument "a,b". Two blanks in a row after the type give an
        // empty argument.
        argument = text.mid(blank + 1);
        if (const qsizetype next = findBlank(argument); next >= 0)
            argument = argument.left(next);
    }
    try {
        // Both views point into the line, so a handler that wants to keep the text beyond this
        // call must copy it.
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
        if (m_fleet)
            m_fleet->lines().applyPosition(argument);
        return;
    }
    // Without a sink the notice is dropped.
    const auto note = [this](const QString &text) {
        if (m_sink)
            m_sink->notify(QStringLiteral("提示"), text);
    };
    // Copies and splits only in the branches that call it. An empty argument gives one empty item,
    // not an empty list.
    const auto split = [argument] { return argument.toString().split(u','); };

    if (type == QLatin1String("CS_LOGINREPLAY")) {
        loginReply(split());
    } else if (type == QLatin1String("SC_DRIVERINFO")) {
        if (m_fleet)
            m_fleet->lines().applyDriverReport(argument);
    } else if (type == QLatin1String("CS_INFO")) {
        if (m_fleet)
            m_fleet->lines().applyVehicleInfo(argument);
    } else if (type == QLatin1String("CS_LOGINEND")) {
        if (m_fleet)
            m_fleet->endOfList();
    } else if (type == QLatin1String("CS_CONTEST")) {
        if (m_sink)
            m_sink->appendLog(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                + QStringLiteral(" 链路保持应答"));
    } else if (type == QLatin1String("SC_PARVALUE")) {
        if (!m_parameterPending) {
            qCDebug(lcLink) << "dropped SC_PARVALUE without a pending query";
            return;
        }
        // Lowered at the first answer, so one query accepts one answer and a second is dropped.
        m_parameterPending = false;
        note(argument.toString());
        const QStringList items = split();
        // The notice above appears for whatever came back; the signal also needs a value and a
        // known vehicle.
        if (items.size() >= 2) {
            if (const VehicleRecord *v = vehicle(items[0]))
                Q_EMIT parameterResult(items[0], v->plate, items[1]);
        }
    } else if (type == QLatin1String("SC_OK")) {
        Q_EMIT linkConfirmed();
        if (m_fleet)
            m_fleet->setLoggedIn(true);
        Q_EMIT statusText(QStringLiteral("状态：正常"));
    } else if (type == QLatin1String("SC_CHECKSTATION")) {
        const QStringList items = split();
        StationCheck check;
        check.idText = items.value(0);
        bool ok = false;
        const int id = check.idText.toInt(&ok);
        // An id that is not a number leaves check.id at its default, while idText still carries
        // what was received.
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
        if (m_fleet)
            m_fleet->lines().applyPlaceText(argument);
    } else if (type == QLatin1String("SC_GETPIC")) {
        const QStringList items = split();
        // Items 0, 2 and 3 are read below, so fewer than four cannot be used; item 1 is not read.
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
        // An unknown vehicle is named by its device number, so its picture is still passed on.
        const QString owner = v ? v->plate : items[0];
        // Channels count from 0 in the line and from 1 in texts: channel 2 of plate X is named
        // "X_3".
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
        // A reply without a second item is shown as it came; one with two items from an unknown
        // vehicle shows nothing.
        if (items.size() < 2) {
            note(argument.toString());
        } else if (const VehicleRecord *v = vehicle(items[0])) {
            note(QStringLiteral("车辆：") + v->plate + u';' + items[1]);
        }
    } else if (type == QLatin1String("CS_DOFFLINE")) {
        if (m_fleet)
            m_fleet->lines().applyOffline(argument);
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
    // Code 2 counts only with exactly three items: "2,5,0" gives user level 5 and editRestricted
    // 0, whereas "2,5" leaves the result at its default. A number that cannot be read leaves its
    // field at the default too.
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
    // Sent for any code, known or not, and before the signals below, so receivers learn the result
    // first.
    Q_EMIT loginReplied(reply);
    if (m_fleet)
        m_fleet->setLoggedIn(true);
    if (reply.result == 2)
        Q_EMIT addressLookupEnabled();
    else if (reply.result == 3)
        Q_EMIT settingsCacheInvalid(m_state->userName);
}

QString Dispatcher::checkStationResultText(
    const QStringList &items, const TextCipher &cipher, const QTime &now)
{
    // value() yields an empty string for a missing item, so a short list is never read out of
    // range. The time comes from the caller, and the <br> marks need a receiver that shows rich
    // text.
    return QStringLiteral("查岗应答信息：应答时间：") + now.toString(QStringLiteral("hh:mm"))
        + QStringLiteral("<br>用户：") + items.value(0) + QStringLiteral("<br>单位：")
        + cipher.decryptFromHex(items.value(1)) + QStringLiteral("<br>内容：")
        + cipher.decryptFromHex(items.value(2));
}
