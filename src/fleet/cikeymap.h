#pragma once
// Hashed lookup with keys that match without regard to case; finds by QStringView without
// building a QString.
#include <QString>
#include <QStringView>

#include <unordered_map>

namespace fleetkeys {

inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

struct CiHash
{
    using is_transparent = void;
    size_t operator()(QStringView s) const noexcept
    {
        size_t h = 1469598103934665603ull;
        for (const QChar c : s) {
            h ^= fold(c.unicode());
            h *= 1099511628211ull;
        }
        return h;
    }
    size_t operator()(const QString &s) const noexcept { return (*this)(QStringView(s)); }
};

struct CiEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i] != b[i] && fold(a[i].unicode()) != fold(b[i].unicode()))
                return false;
        }
        return true;
    }
    bool operator()(const QString &a, const QString &b) const noexcept { return (*this)(QStringView(a), QStringView(b)); }
    bool operator()(const QString &a, QStringView b) const noexcept { return (*this)(QStringView(a), b); }
    bool operator()(QStringView a, const QString &b) const noexcept { return (*this)(a, QStringView(b)); }
};

template<typename T>
class CiMap
{
public:
    T *find(QStringView key) const
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second;
    }
    void insert(const QString &key, T *value) { m_map[key] = value; }
    void remove(QStringView key)
    {
        const auto it = m_map.find(key);
        if (it != m_map.end())
            m_map.erase(it);
    }
    void clear() { m_map.clear(); }
    size_t size() const { return m_map.size(); }
    void reserve(size_t n) { m_map.reserve(n); }

private:
    std::unordered_map<QString, T *, CiHash, CiEqual> m_map;
};

} // namespace fleetkeys
