/*
 * Encodes dialog values into parameter lists for the terminals and turns answered lists back into
 * named rows. Items are joined by ';' and split at '=', and the number and time helpers give the
 * fixed-width fields that several builders string together without separators. Field widths and
 * order are therefore part of the format.
 */
#include "commands/parameterlist.h"

#include <QHash>
#include <QStringList>

namespace parameterlist {

QString hex(qint64 value, int minDigits)
{
    // A negative value is narrowed to 32 bits first, so -1 gives FFFFFFFF and not sixteen digits.
    // minDigits only pads: 80 with 2 gives "50", but 300 with 2 gives "12C".
    const quint64 bits = value < 0 ? quint64(quint32(qint32(value))) : quint64(value);
    return QString::number(bits, 16).toUpper().rightJustified(minDigits, u'0');
}

QString timeDigits(const QTime &time)
{
    // Seconds are always written as 00, so 22:00 becomes "220000".
    return time.toString(QStringLiteral("hhmm")) + QStringLiteral("00");
}

QString alarmParameters(const QString &overspeedSeconds, const QString &alarmInterval)
{
    // The typed texts go in trimmed but otherwise unchanged, not converted to hex as in the other
    // builders.
    return QStringLiteral("0056=") + overspeedSeconds.trimmed() + QStringLiteral(";0028=")
        + alarmInterval.trimmed();
}

QString fatigue(const Fatigue &f)
{
    QString out;
    const auto item = [&out](const char *id, int minutes) {
        // Each item brings its own leading ';', so the result can follow another list directly and
        // is empty when no switch is on. 240 minutes are 14400 seconds and give ";0057|4=3840".
        // Widening before the multiplication prevents int overflow.
        out += u';' + QLatin1String(id) + QStringLiteral("|4=") + hex(qint64(minutes) * 60, 4);
    };
    if (f.continuousOn)
        item("0057", f.continuous);
    if (f.dailyOn)
        item("0058", f.daily);
    if (f.restOn)
        item("0059", f.rest);
    if (f.warningOn)
        item("005C", f.warning);
    if (f.nightOn) {
        // The night values go in minutes, not seconds.
        out += QStringLiteral(";F0DB|0=") + QLatin1String(f.nightSwitch ? "01" : "00")
            + timeDigits(f.nightStart) + timeDigits(f.nightEnd) + hex(f.nightContinuous, 8)
            + hex(f.nightRest, 8);
    }
    return out;
}

QString nightSpeed(const NightSpeed &n)
{
    // With the switch on, 80 percent, 22:00 to 06:00 and a day speed of 100, the text is
    // "F0D6|0=0150220000060000;55|4=0064".
    return QStringLiteral("F0D6|0=") + QLatin1String(n.nightSwitch ? "01" : "00")
        + hex(n.percent, 2) + timeDigits(n.start) + timeDigits(n.end) + QStringLiteral(";55|4=")
        + hex(n.daySpeed, 4);
}

QString forbiddenHours(const ForbiddenHours &f)
{
    return QStringLiteral("F0D7|0=") + QLatin1String(f.nightSwitch ? "01" : "00")
        + timeDigits(f.start) + timeDigits(f.end);
}

// Packs a group into one number: channels in bits 0 to 3, the upload bits 8 to 11, bit 16 set in
// every case, and the interval from bit 17 up. The parts do not overlap as long as the interval
// lies within 0 to 32767. Channels 0 and 2, interval 5 and upload give 5 + 65536 + 655360 + 3840 =
// 724741.
quint32 photoValue(const PhotoGroup &g)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) {
        if (g.channels[size_t(i)])
            v |= 1u << i;
    }
    v |= 1u << 16;
    v += quint32(g.interval) * 131072u;
    if (g.upload)
        v += 0xF00;
    return v;
}

static bool anyChannel(const PhotoGroup &g)
{
    return g.channels[0] || g.channels[1] || g.channels[2] || g.channels[3];
}

AutoPhoto autoPhoto(const PhotoGroup &timed, const PhotoGroup &distance)
{
    // Each error returns before the text is set, so a result carries either an error or a text.
    // The timed group is checked first, and its error hides one in the distance group.
    AutoPhoto r;
    QString timedItem;
    QString distanceItem;
    if (timed.on) {
        if (!anyChannel(timed)) {
            r.error = QStringLiteral("请选择需要定时拍照的通道");
            return r;
        }
        // The packed value is written in decimal here, not in hex.
        timedItem = QStringLiteral("64|4=") + QString::number(photoValue(timed));
    }
    if (distance.on) {
        if (!anyChannel(distance)) {
            r.error = QStringLiteral("请选择需要定距拍照的通道");
            return r;
        }
        distanceItem = QStringLiteral("65|4=") + QString::number(photoValue(distance));
    }
    if (!timed.on && !distance.on) {
        r.error = QStringLiteral("请选择需要自动拍照策略");
        return r;
    }
    r.text = timed.on ? timedItem + u';' + distanceItem : distanceItem;
    return r;
}

static const QHash<QString, QString> &names()
{
    // Built at the first call and shared afterwards. Ids are stored in upper case to match the
    // lookup in parameterName(), and a repeated id keeps its last name.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const QString &item :
            QString::fromUtf16(ParameterNamesText).split(u';', Qt::SkipEmptyParts)) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq > 0)
                t.insert(item.left(eq).toUpper(), item.mid(eq + 1));
        }
        return t;
    }();
    return table;
}

QString parameterName(const QString &id)
{
    return names().value(id.trimmed().toUpper());
}

QList<QPair<QString, QString>> answerRows(const QString &parameterField)
{
    QList<QPair<QString, QString>> rows;
    for (const QString &item : parameterField.split(u';')) {
        const qsizetype eq = item.indexOf(u'=');
        // Skips items without '=' or with nothing before it. Only the first '=' splits, so a value
        // may contain more of them.
        if (eq <= 0)
            continue;
        const QString name = parameterName(item.left(eq));
        // Ids without a known name are left out; the others keep their order, repeats included.
        if (!name.isEmpty())
            rows.append({name, item.mid(eq + 1)});
    }
    return rows;
}

} // namespace parameterlist
