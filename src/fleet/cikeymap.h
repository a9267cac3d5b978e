#pragma once
// Hashed lookup with keys that match without regard to case; finds by QStringView without
// building a QString. The key lives in the record itself (a member such as
// VehicleRecord::deviceNo), so a slot is just the hash and the record: small, and one cache line
// per probe.
#include <QString>
#include <QStringView>
#include <vector>

namespace fleetkeys {

inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

inline size_t hashKey(QStringView s)
{
    quint64 h = 1469598103934665603ull;
    for (const QChar c : s) {
        h ^= fold(c.unicode());
        h *= 1099511628211ull;
    }
    return size_t(h ^ (h >> 29));
}

inline bool equalKeys(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    }
    return true;
}

// Open addressing with linear probing; the record's key member must not change while the
// record is registered (other than in letter case).
template <typename T, QString T::*Key> class CiMap
{
public:
    T *find(QStringView key) const
    {
        if (m_slots.empty())
            return nullptr;
        const size_t h = hashKey(key);
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (!s.value)
                return nullptr;
            if (s.hash == h && equalKeys(s.value->*Key, key))
                return s.value;
        }
    }

    // Registers the record under its key, replacing a record registered under the same key.
    void insert(T *value)
    {
        if ((m_count + 1) * 10 > m_slots.size() * 7)
            rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        const size_t h = hashKey(value->*Key);
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot &s = m_slots[i];
            if (!s.value) {
                s = {h, value};
                ++m_count;
                return;
            }
            if (s.hash == h && equalKeys(s.value->*Key, value->*Key)) {
                s.value = value;
                return;
            }
        }
    }

    void remove(QStringView key)
    {
        if (m_slots.empty())
            return;
        const size_t h = hashKey(key);
        size_t i = h & m_mask;
        for (;; i = (i + 1) & m_mask) {
            if (!m_slots[i].value)
                return;
            if (m_slots[i].hash == h && equalKeys(m_slots[i].value->*Key, key))
                break;
        }
        // Backward shift keeps every probe chain unbroken.
        for (size_t j = i;;) {
            j = (j + 1) & m_mask;
            if (!m_slots[j].value)
                break;
            const size_t k = m_slots[j].hash & m_mask;
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays)
                continue;
            m_slots[i] = m_slots[j];
            i = j;
        }
        m_slots[i] = {};
        --m_count;
    }

    void clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
        m_mask = 0;
    }
    size_t size() const { return m_count; }

private:
    struct Slot
    {
        size_t hash = 0;
        T *value = nullptr;
    };

    void rehash(size_t capacity)
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(capacity);
        m_mask = capacity - 1;
        for (const Slot &s : old) {
            if (!s.value)
                continue;
            size_t i = s.hash & m_mask;
            while (m_slots[i].value)
                i = (i + 1) & m_mask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    size_t m_mask = 0;
};

} // namespace fleetkeys
