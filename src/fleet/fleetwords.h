#pragma once
// The protocol's status words and small text helpers shared by the fleet model's files.
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace fleetwords {
inline const QString &textNormal()
{
    static const QString s = QStringLiteral("正常");
    return s;
}
inline const QString &textOffline()
{
    static const QString s = QStringLiteral("离线");
    return s;
}
inline const QString &textInvalid()
{
    static const QString s = QStringLiteral("无效");
    return s;
}

inline QStringView trimmed(QStringView s)
{
    return s.trimmed();
}

// Short protocol words, compared without a call into the string library.
template <size_t N> inline bool is(QStringView s, const char16_t (&word)[N])
{
    if (s.size() != qsizetype(N - 1))
        return false;
    for (size_t i = 0; i + 1 < N; ++i) {
        if (s[qsizetype(i)].unicode() != word[i])
            return false;
    }
    return true;
}

// Minutes from t to now, rounded to the nearest whole minute.
inline qint64 roundedMinutesSince(const QDateTime &t, qint64 nowMsecs)
{
    const qint64 ms = nowMsecs - t.toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 30000) / 60000 : -((-ms + 30000) / 60000);
}
} // namespace fleetwords
