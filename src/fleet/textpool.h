#pragma once
// Shared copies of the fleet's categorical texts (terminal states, directions, speed limits,
// routes, transport kinds, install dates, group ids): thousands of records point at one buffer
// each instead of holding their own. Free texts (names, phones, places) stay with their records.
#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

class TextPool
{
public:
    // Points dst at the pooled copy of src; a text the pool has no room for is copied as before.
    void assign(QString &dst, QStringView src)
    {
        if (dst.size() == src.size() && QStringView(dst) == src)
            return;
        if (src.isEmpty()) {
            dst.clear();
            return;
        }
        // Small whole numbers (directions, speed limits) go by their value, without hashing.
        if (const QString *number = smallNumber(src)) {
            dst = *number;
            return;
        }
        if (const QString *shared = find(src)) {
            dst = *shared;
            return;
        }
        dst = src.toString();
    }

    void clear()
    {
        m_slots.clear();
        m_used = 0;
        m_numbers.clear();
    }

    // Distinct texts kept at most; past it new texts are no longer shared.
    static constexpr size_t Limit = 8192;

private:
    struct Slot
    {
        size_t hash = 0;
        QString text; // null: empty slot
    };

    const QString *find(QStringView text)
    {
        if (m_slots.empty())
            m_slots.resize(64);
        const size_t h = qHash(text);
        size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &s = m_slots[i];
            if (s.text.isNull()) {
                if (m_used >= Limit)
                    return nullptr;
                if ((m_used + 1) * 2 > m_slots.size()) {
                    grow();
                    return find(text);
                }
                s.hash = h;
                s.text = text.toString();
                ++m_used;
                return &s.text;
            }
            if (s.hash == h && QStringView(s.text) == text)
                return &s.text;
        }
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (Slot &s : old) {
            if (s.text.isNull())
                continue;
            size_t i = s.hash & mask;
            while (!m_slots[i].text.isNull())
                i = (i + 1) & mask;
            m_slots[i] = std::move(s);
        }
    }

    // "0" to "999" as written, without leading zeros; null for anything else.
    const QString *smallNumber(QStringView text)
    {
        const qsizetype n = text.size();
        if (n > 3 || (n > 1 && text[0] == u'0'))
            return nullptr;
        int value = 0;
        for (QChar c : text) {
            if (c < u'0' || c > u'9')
                return nullptr;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (m_numbers.empty())
            m_numbers.resize(1000);
        QString &s = m_numbers[size_t(value)];
        if (s.isNull())
            s = text.toString();
        return &s;
    }

    std::vector<Slot> m_slots; // open addressing, a power of two long
    size_t m_used = 0;
    std::vector<QString> m_numbers; // by value
};
