#pragma once
// Where operator notices go: the message log and, when chosen, the desktop alert.
#include <QString>

class NotifySink
{
public:
    virtual ~NotifySink() = default;
    // "hh:mm:ss text" to the log (and the alert when on); title "提示" or "错误", not shown.
    virtual void notify(const QString &title, const QString &text) = 0;
    // A line for the message log only, written as given.
    virtual void appendLog(const QString &line) = 0;
};
