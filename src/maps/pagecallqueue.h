#pragma once
// Page calls made while a map page loads. They wait for the page, but only what the page needs
// once it is there: the last state of each marker, layer and view setting, not every call. A
// fleet that reports while the page loads would otherwise pile up calls without limit.
#include <QHash>
#include <QString>
#include <QVariant>
#include <deque>
#include <initializer_list>
#include <list>

class PageCallQueue
{
public:
    // Calls that keep no state of their own (lines, tools) are kept up to this number, oldest
    // dropped first.
    static constexpr int MaxUnkeyed = 10000;

    // `script` is the statement that runs the call of `function` with `args`.
    void hold(const QString &function, std::initializer_list<QVariant> args, const QString &script);
    // The held statements in call order; empties the queue.
    QString take();
    void clear();
    int size() const { return int(m_calls.size()); }

private:
    struct Call
    {
        QString key; // empty: not replaced by a later call
        bool drawing = false; // gone with "clearOverlays"
        QString script;
    };
    using Iterator = std::list<Call>::iterator;
    void drop(const QString &key);
    void erase(Iterator it);

    std::list<Call> m_calls;
    QHash<QString, Iterator> m_byKey;
    std::deque<Iterator> m_unkeyed; // the calls without a key, in call order
};
