/*
 * Holds page calls until they are taken, then gives them back as one script. Each call is sorted
 * by its function name: a keyed call removes the earlier one with the same key and goes to the end
 * of the list, while calls without a key gather up to a limit. The hash and the deque hold
 * iterators into the list, so all three must change together.
 */
#include "maps/pagecallqueue.h"

#include <QSet>

namespace {
// Calls whose first argument names the marker they draw, move or delete.
bool isMarkerCall(const QString &function)
{
    static const QSet<QString> names {QStringLiteral("addpoiLable"),
        QStringLiteral("addpoiLableisdel"), QStringLiteral("AddOrMoveCarObject"),
        QStringLiteral("addpoi"), QStringLiteral("deletelable")};
    return names.contains(function);
}
} // namespace

void PageCallQueue::hold(
    const QString &function, std::initializer_list<QVariant> args, const QString &script)
{
    const QVariant first = args.size() > 0 ? *args.begin() : QVariant();
    Call call;
    call.script = script;
    if (isMarkerCall(function) && first.isValid()) {
        call.key = QStringLiteral("marker:") + first.toString();
        call.drawing = true;
        // A label that replaces another (Amap) also takes its place here.
        if (function == u"addpoi" && args.size() > 3) {
            // With first argument B and fourth argument A, the held call for A is dropped and B's
            // takes over.
            const QString old = (args.begin() + 3)->toString();
            if (!old.isEmpty())
                drop(QStringLiteral("marker:") + old);
        }
    } else if (function == u"addOverlay" && first.isValid()) {
        call.key = QStringLiteral("layer:") + first.toString();
        call.drawing = true;
    } else if (function == u"addLine" || function == u"addPLine") {
        call.drawing = true;
    } else if (function == u"addStopMarks" || function == u"addHighlightLine") {
        // Each replaces the one before on the page, so only the last waits.
        call.key = function;
        call.drawing = true;
    } else if (function == u"setCenter") {
        call.key = QStringLiteral("centre");
    } else if (function == u"setZoom") {
        call.key = QStringLiteral("zoom");
    } else if (function == u"setCenterZoom") {
        // The combined call supersedes both single ones held before it; a later setCenter or
        // setZoom has its own key and runs after it.
        drop(QStringLiteral("centre"));
        drop(QStringLiteral("zoom"));
        call.key = QStringLiteral("view");
    } else if (function == u"clearOverlays") {
        for (auto it = m_calls.begin(); it != m_calls.end();) {
            // The successor is taken first, since erasing invalidates the current iterator.
            const auto next = std::next(it);
            if (it->drawing)
                erase(it);
            it = next;
        }
        // The loop above may have erased lines that m_unkeyed still points to, so it is rebuilt
        // from what is left, in call order.
        m_unkeyed.clear();
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
            if (it->key.isEmpty())
                m_unkeyed.push_back(it);
        }
        call.key = QStringLiteral("clear");
    }
    if (!call.key.isEmpty())
        drop(call.key);
    const bool keyed = !call.key.isEmpty();
    m_calls.push_back(std::move(call));
    const Iterator it = std::prev(m_calls.end());
    if (keyed) {
        m_byKey.insert(it->key, it);
        return;
    }
    m_unkeyed.push_back(it);
    // The 10001st call without a key pushes out the oldest; list iterators to the others stay
    // valid.
    while (int(m_unkeyed.size()) > MaxUnkeyed) {
        const Iterator oldest = m_unkeyed.front();
        m_unkeyed.pop_front();
        erase(oldest);
    }
}

void PageCallQueue::drop(const QString &key)
{
    const auto found = m_byKey.find(key);
    if (found != m_byKey.end())
        erase(found.value());
}

// Callers keep m_unkeyed in step for calls without a key.
void PageCallQueue::erase(Iterator it)
{
    if (!it->key.isEmpty())
        m_byKey.remove(it->key);
    m_calls.erase(it);
}

QString PageCallQueue::take()
{
    QString out;
    // Scripts are joined with nothing between them, so each must be a complete statement.
    for (const Call &call : m_calls)
        out += call.script;
    clear();
    return out;
}

void PageCallQueue::clear()
{
    m_calls.clear();
    m_byKey.clear();
    m_unkeyed.clear();
}
