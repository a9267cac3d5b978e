#pragma once
// Operator notices: the message log (`logRichEdit`, emptied beyond 1000 lines) and, while
// "弹出提示框" is on, the desktop alert.
#include "link/notifysink.h"

#include <QObject>

class DesktopAlert;
class QPlainTextEdit;

class Notifier : public QObject, public NotifySink
{
    Q_OBJECT
public:
    static constexpr int MaxLogLines = 1000;
    Notifier(QPlainTextEdit *log, QObject *parent = nullptr);
    ~Notifier() override;

    void setPopupEnabled(bool on) { m_popup = on; }
    bool popupEnabled() const { return m_popup; }
    DesktopAlert *alert() const { return m_alert; }

    void notify(const QString &title, const QString &text) override;
    void appendLog(const QString &line) override;

private:
    QPlainTextEdit *m_log;
    DesktopAlert *m_alert = nullptr;
    bool m_popup = false;
};
