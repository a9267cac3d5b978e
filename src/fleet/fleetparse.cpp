#include "fleet/fleetparse.h"

#include <charconv>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace fleetparse {

int splitFields(QStringView argument, QStringView *out, int max)
{
    int count = 0;
    qsizetype start = 0;
    const qsizetype size = argument.size();
    const char16_t *data = argument.utf16();
    const auto field = [&](qsizetype end) {
        if (count < max)
            out[count] = QStringView(data + start, end - start);
        ++count;
        start = end + 1;
    };
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight characters a compare: the position lines are most of the stream.
    const __m128i comma = _mm_set1_epi16(',');
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(chars, comma)));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            field(i + bit / 2);
            mask &= ~(3u << bit); // two mask bits per character
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == u',')
            field(i);
    }
    field(size);
    return count;
}

static QStringView trimmedView(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].isSpace())
        ++b;
    while (e > b && text[e - 1].isSpace())
        --e;
    return text.mid(b, e - b);
}

// Narrows to ASCII into buf; false for other characters or an over-long text.
static bool toAscii(QStringView text, char *buf, int cap, int &len)
{
    text = trimmedView(text);
    if (text.isEmpty() || text.size() >= cap)
        return false;
    len = int(text.size());
    for (int i = 0; i < len; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7e)
            return false;
        buf[i] = char(c);
    }
    return true;
}

// The plain decimals the service sends ("113.123456", "-3", "40.5"), at most 15 digits and 22 of
// them after the point: the digits as a whole number are exact in a double, so is the power of
// ten, and one division rounds as a full conversion would. false sends the text the long way.
static bool parseShortDecimal(QStringView text, double &value)
{
    static constexpr double Tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == u'-' || *p == u'+'))
        negative = *p++ == u'-';
    quint64 digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c >= u'0' && c <= u'9') {
            digits = digits * 10 + (c - u'0');
            ++count;
            decimals += point;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15 || decimals > 22)
        return false;
    const double v = double(digits) / Tens[decimals];
    value = negative ? -v : v;
    return true;
}

bool parseDouble(QStringView text, double &value)
{
    if (parseShortDecimal(text, value))
        return true;
    char buf[64];
    int len = 0;
    if (!toAscii(text, buf, sizeof buf, len))
        return false;
    const char *p = buf;
    if (*p == '+')
        ++p;
    // from_chars would also take "inf" and "nan"; the service only sends plain decimals.
    for (const char *q = p; q < buf + len; ++q) {
        const char c = *q;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return false;
    }
    double v = 0;
    const auto res = std::from_chars(p, buf + len, v);
    if (res.ec != std::errc() || res.ptr != buf + len)
        return false;
    value = v;
    return true;
}

bool parseInt(QStringView text, int &value)
{
    char buf[32];
    int len = 0;
    if (!toAscii(text, buf, sizeof buf, len))
        return false;
    const char *p = buf;
    if (*p == '+')
        ++p;
    int v = 0;
    const auto res = std::from_chars(p, buf + len, v);
    if (res.ec != std::errc() || res.ptr != buf + len)
        return false;
    value = v;
    return true;
}

// Reads up to maxDigits digits at text[pos]; false when there is none.
static bool readNumber(QStringView text, qsizetype &pos, int maxDigits, int &out)
{
    int n = 0, v = 0;
    while (pos < text.size() && n < maxDigits) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c - u'0');
        ++pos;
        ++n;
    }
    if (n == 0)
        return false;
    out = v;
    return true;
}

static bool readReportTime(QStringView text, QDate &dateOut, QTime &timeOut);

bool parseReportTime(QStringView text, QDateTime &value)
{
    QDate date;
    QTime time;
    if (!readReportTime(text, date, time))
        return false;
    value = localDateTime(date, time);
    return value.isValid();
}

// The local reading of a wall-clock time as QDateTime gives it. An hour with one offset from
// its first to its last millisecond is looked up once and cached per thread, which keeps the
// time-zone lookup out of the per-report path; in the hour of a change (and in zones whose
// changes fall inside an hour) every reading asks the zone.
static bool localStamp(QDate date, QTime time, Stamp &stamp)
{
    struct Entry
    {
        qint64 key = -1;
        int offset = 0;
        bool uniform = false;
    };
    thread_local Entry cache[64];
    const qint64 key = date.toJulianDay() * 24 + time.hour();
    Entry &e = cache[quint64(key) % 64];
    if (e.key != key) {
        const QTime first(time.hour(), 0);
        const QTime last(time.hour(), 59, 59, 999);
        const QDateTime a(date, first, Qt::LocalTime);
        const QDateTime b(date, last, Qt::LocalTime);
        e.uniform = a.isValid() && b.isValid() && a.time() == first && b.time() == last
            && a.offsetFromUtc() == b.offsetFromUtc();
        e.offset = a.offsetFromUtc();
        e.key = key;
    }
    if (e.uniform) {
        const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        stamp.msecs = days * 86400000LL + time.msecsSinceStartOfDay() - qint64(e.offset) * 1000;
        stamp.offset = e.offset;
        return true;
    }
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return false;
    stamp.msecs = local.toMSecsSinceEpoch();
    stamp.offset = local.offsetFromUtc();
    return true;
}

bool parseReportStamp(QStringView text, Stamp &stamp)
{
    // Reports of the same second carry the same text: the last one read is kept.
    struct Last
    {
        char16_t text[32];
        qsizetype size = -1;
        Stamp stamp;
    };
    thread_local Last last;
    if (text.size() == last.size
        && std::memcmp(text.utf16(), last.text, size_t(text.size()) * sizeof(char16_t)) == 0) {
        stamp = last.stamp;
        return true;
    }
    QDate date;
    QTime time;
    if (!readReportTime(text, date, time) || !localStamp(date, time, stamp))
        return false;
    if (text.size() <= qsizetype(std::size(last.text))) {
        std::memcpy(last.text, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        last.size = text.size();
        last.stamp = stamp;
    }
    return true;
}

void assignStamp(QDateTime &dst, const Stamp &stamp)
{
    if (dst.timeSpec() == Qt::OffsetFromUTC && dst.offsetFromUtc() == stamp.offset)
        dst.setMSecsSinceEpoch(stamp.msecs);
    else
        dst = QDateTime::fromMSecsSinceEpoch(stamp.msecs, Qt::OffsetFromUTC, stamp.offset);
}

static bool readReportTime(QStringView text, QDate &dateOut, QTime &timeOut)
{
    // "_" stands for the blank inside line arguments; some senders write "/" there instead.
    const bool hasUnderscore = text.contains(u'_');
    const bool slashIsBlank = !hasUnderscore && text.contains(u'/');
    auto isBlank = [&](QChar c) {
        return c == u' ' || (hasUnderscore && c == u'_') || (slashIsBlank && c == u'/');
    };

    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!readNumber(text, pos, 4, y))
        return false;
    auto dateSep = [&]() {
        if (pos < text.size()
            && (text[pos] == u'-' || text[pos] == u'/' || text[pos] == u'.'
                || isBlank(text[pos]))) {
            ++pos;
            return true;
        }
        return false;
    };
    if (!dateSep() || !readNumber(text, pos, 2, mo) || !dateSep() || !readNumber(text, pos, 2, d))
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    qsizetype rest = pos;
    while (rest < text.size() && isBlank(text[rest]))
        ++rest;
    if (rest < text.size()) {
        if (rest == pos) // the time of day must be set apart from the date
            return false;
        pos = rest;
        if (!readNumber(text, pos, 2, h))
            return false;
        if (pos >= text.size() || text[pos] != u':' || !readNumber(text, ++pos, 2, mi))
            return false;
        if (pos < text.size() && text[pos] == u':') {
            if (!readNumber(text, ++pos, 2, s))
                return false;
            if (pos < text.size() && text[pos] == u'.') {
                const qsizetype start = ++pos;
                if (!readNumber(text, pos, 3, ms))
                    return false;
                for (qsizetype k = pos - start; k < 3; ++k)
                    ms *= 10;
            }
        }
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (pos != text.size())
            return false;
        time = QTime(h, mi, s, ms);
        if (!time.isValid())
            return false;
    }
    dateOut = date;
    timeOut = time;
    return true;
}

QDateTime localDateTime(QDate date, QTime time)
{
    Stamp stamp;
    if (!localStamp(date, time, stamp))
        return QDateTime(date, time, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(stamp.msecs, Qt::OffsetFromUTC, stamp.offset);
}

void assignText(QString &dst, QStringView src)
{
    if (dst.size() == src.size()
        && std::memcmp(dst.constData(), src.data(), size_t(src.size()) * sizeof(QChar)) == 0)
        return;
    if (src.isEmpty()) {
        dst.clear();
        return;
    }
    if (dst.isDetached() && dst.capacity() >= src.size()) {
        dst.resize(src.size());
        std::memcpy(
            static_cast<void *>(dst.data()), src.data(), size_t(src.size()) * sizeof(QChar));
        return;
    }
    dst = src.toString();
}

} // namespace fleetparse
