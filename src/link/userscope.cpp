#include "link/userscope.h"

#include <algorithm>

UserScope::UserScope(QObject *parent)
    : QObject(parent)
{ }

UserScope::~UserScope()
{
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
        QObject *window = *it;
        if (!window)
            continue; // closed by the operator, or gone with a window held before
        // Closed first, as the operator would: a window cancels its requests when it closes.
        if (window->isWidgetType())
            QMetaObject::invokeMethod(window, "close", Qt::DirectConnection);
        delete window;
    }
}

void UserScope::holdObject(QObject *window)
{
    if (!window)
        return;
    std::erase_if(m_held, [](const QPointer<QObject> &p) { return p.isNull(); });
    if (std::find(m_held.begin(), m_held.end(), window) == m_held.end())
        m_held.emplace_back(window);
}
