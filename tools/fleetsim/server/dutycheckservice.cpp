/*
 * Keeps a numbered list of open duty checks. ask adds a number and broadcasts the request, by
 * timer or direct call; answer closes it and broadcasts the reply. m_open links the two, so a
 * number can be answered once.
 */
#include "server/dutycheckservice.h"

#include "common/simlog.h"
#include "core/gbk.h"

#include <QList>
#include <QTime>

DutyCheckService::DutyCheckService(const TextCipher &cipher, Broadcast broadcast, QObject *parent)
    : QObject(parent)
    , m_cipher(cipher)
    , m_broadcast(std::move(broadcast))
{
    connect(&m_timer, &QTimer::timeout, this, [this] { ask(); });
}

void DutyCheckService::start(double periodSeconds)
{
    // Zero or a negative period leaves the timer stopped; ask still works when called directly.
    if (periodSeconds <= 0)
        return;
    // The timer takes whole milliseconds: 0.5 becomes 500. The first request goes out after one
    // full period, not at once.
    m_timer.start(int(periodSeconds * 1000));
}

int DutyCheckService::ask()
{
    const int id = m_next++;
    // Opened before the broadcast, so that a reply arriving while it runs is accepted.
    m_open.insert(id);
    const QString content = QStringLiteral("%1 查岗：请值班人员确认在岗")
                                .arg(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    const QByteArray line = "SC_CHECKSTATION " + QByteArray::number(id) + ','
        + m_cipher.encryptToHex(QStringLiteral("监控中心值班长")).toLatin1() + ','
        + m_cipher.encryptToHex(content).toLatin1();
    simlog::write(QStringLiteral("duty check %1 sent").arg(id));
    m_broadcast(line);
    return id;
}

QByteArray DutyCheckService::answer(
    const QString &user, const QString &unit, const QByteArray &argument)
{
    const QList<QByteArray> items = argument.split(',');
    bool ok = false;
    const int id = items.value(0).trimmed().toInt(&ok);
    if (!ok || !m_open.contains(id))
        return "SS_INVALID_CMD "
            + gbk::encode(QStringLiteral("查岗编号无效:") + gbk::decode(items.value(0)));
    // Closed at the first answer: a second one for the same number is refused above.
    m_open.remove(id);
    const QString text = m_cipher.decryptFromHex(QString::fromLatin1(items.value(1)));
    simlog::write(QStringLiteral("duty check %1 answered by %2: %3").arg(id).arg(user, text));
    m_broadcast("SC_CHECKSTATIONRES " + gbk::encode(user) + ','
        + m_cipher.encryptToHex(unit).toLatin1() + ',' + m_cipher.encryptToHex(text).toLatin1());
    return {};
}
