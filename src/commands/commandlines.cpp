/*
 * Turns device numbers and operator input into command lines, without sending anything. A line is
 * the command word, a space and the device number, with further values after commas. The number
 * readers turn typed text into the integers the line builders take, and a dispatch text goes
 * through fitDispatchText() before dispatchLine() encrypts it.
 */
#include "commands/commandlines.h"

#include "core/formatting.h"
#include "core/gbk.h"

#include <cmath>

namespace commandlines {

QString successText(const QString &plate, const QString &ending)
{
    return QStringLiteral("车辆:") + plate + ending;
}

QString getDistance(const QString &dev)
{
    return QStringLiteral("CS_GETDISTANCE ") + dev;
}

QString gpsInterval(const QString &dev, qint64 seconds)
{
    return QStringLiteral("SS_GPSINTERVAL ") + dev + u',' + QString::number(seconds);
}

QString limitSpeed(const QString &dev, qint64 speed, qint64 seconds)
{
    return QStringLiteral("CS_LIMITSPEED ") + dev + u',' + QString::number(speed) + u','
        + QString::number(seconds);
}

QString gprsMsg(const QString &dev, const QString &hex)
{
    return QStringLiteral("CS_GPRSMSG ") + dev + u',' + hex;
}

QString cancelAlarm(const QString &dev)
{
    return QStringLiteral("CS_CANCELALARM ") + dev;
}

QString confirmAlarm(const QString &dev)
{
    return QStringLiteral("CS_CONFIRMALARM ") + dev;
}

QString queryPar(const QString &dev)
{
    return QStringLiteral("CS_QUERYPAR ") + dev;
}

QString setPar(const QString &dev, const QString &parameterList)
{
    return QStringLiteral("CS_SETPAR ") + dev + u',' + parameterList;
}

QString setParPub(const QString &dev, const QString &parameterList)
{
    return QStringLiteral("CS_SETPAR_PUB ") + dev + u',' + parameterList;
}

std::optional<qint64> roundedNumber(const QString &text)
{
    const QString t = text.trimmed();
    // Plain decimal notation only: no hex, no exponent, no "inf"/"nan", no group separators.
    static const auto isDecimal = [](const QString &s) {
        qsizetype i = 0;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        bool digits = false;
        bool point = false;
        for (; i < s.size(); ++i) {
            // isDigit() also accepts digits of other scripts; the limit of 128 leaves ASCII only.
            if (s[i].isDigit() && s[i].unicode() < 128) {
                digits = true;
            } else if (s[i] == u'.' && !point) {
                point = true;
            } else {
                return false;
            }
        }
        // At least one digit is required: "5." and ".5" pass, "+" and "." do not.
        return digits;
    };
    if (!isDecimal(t))
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A digit string too long for a double passes the notation check but has no finite value to
    // round.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return fmt::roundHalfEven(value);
}

qint64 alarmSpeed(const QString &text)
{
    return roundedNumber(text).value_or(0);
}

// Unlike alarmSpeed(), this takes whole numbers only: "10.5" gives 0 here, but 10 there.
qint64 alarmSeconds(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString fitDispatchText(const QString &text)
{
    constexpr qsizetype MaxBytes = 255;
    if (gbk::encode(text).size() <= MaxBytes)
        return text;
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and taken as one step, so the cut never splits it.
        const qsizetype step = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype size = gbk::encode(text.mid(end, step)).size();
        // Stops at the first character that does not fit, so the result is an unbroken beginning
        // of the text. With 128 two-byte characters (256 bytes), 127 are kept, which is 254 bytes.
        if (bytes + size > MaxBytes)
            break;
        bytes += size;
        end += step;
    }
    return text.left(end);
}

QString dispatchLine(const QString &dev, const QString &text, const TextCipher &cipher)
{
    return gprsMsg(dev, cipher.encryptToHex(text));
}

} // namespace commandlines
