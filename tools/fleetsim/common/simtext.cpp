/*
 * Builds the bytes of protocol items without locale: text is stripped of separators and encoded,
 * and fractions are scaled to whole numbers whose integer part goes through appendInt.
 */
#include "common/simtext.h"

#include "core/gbk.h"

#include <algorithm>
#include <cmath>

namespace simtext {

QByteArray field(const QString &text)
{
    QString t = text;
    // The full-width comma still reads as a comma but does not split the item.
    t.replace(QLatin1Char(','), QChar(0xFF0C));
    t.replace(QLatin1Char(' '), QLatin1Char('_'));
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    t.remove(QChar(0));
    return gbk::encode(t);
}

void appendInt(QByteArray &out, qint64 value)
{
    char buf[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest qint64, whose magnitude qint64 cannot hold.
    quint64 v = negative ? quint64(0) - quint64(value) : quint64(value);
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        out.append('-');
    while (n)
        out.append(buf[--n]);
}

void appendFixed(QByteArray &out, double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    static const qint64 scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    decimals = std::clamp(decimals, 0, 7);
    const qint64 scale = scales[decimals];
    // Rounding before the split lets a carry reach the integer part: 1.999 with 2 decimals gives
    // 200, so 2.00.
    const qint64 scaled = std::llround(std::fabs(value) * double(scale));
    // Avoids a "-0.00" for tiny negative values.
    if (value < 0 && scaled != 0)
        out.append('-');
    appendInt(out, scaled / scale);
    if (decimals == 0)
        return;
    out.append('.');
    qint64 frac = scaled % scale;
    char buf[8];
    for (int i = decimals - 1; i >= 0; --i) {
        buf[i] = char('0' + frac % 10);
        frac /= 10;
    }
    out.append(buf, decimals);
}

} // namespace simtext
