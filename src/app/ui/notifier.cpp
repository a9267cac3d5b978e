/*
 * Stamps each notice with the current time and writes it to the log, and with the popup on also
 * shows it in an alert created at first need.
 */
#include "app/ui/notifier.h"

#include "app/ui/desktopalert.h"
#include "core/formatting.h"

#include <QPlainTextEdit>

Notifier::Notifier(QPlainTextEdit *log, QObject *parent)
    : QObject(parent)
    , m_log(log)
{ }

Notifier::~Notifier()
{
    // The alert has no parent to delete it.
    delete m_alert;
}

void Notifier::notify(const QString &title, const QString &text)
{
    Q_UNUSED(title);
    const QString time = fmt::timeText(QTime::currentTime());
    if (m_popup) {
        if (!m_alert)
            m_alert = new DesktopAlert;
        m_alert->showMessage(QStringLiteral("<br><br>    ") + time + u' ' + text);
    }
    appendLog(time + u' ' + text);
}

void Notifier::appendLog(const QString &line)
{
    // At 1001 blocks the whole log is emptied before the new line goes in.
    if (m_log->document()->blockCount() > MaxLogLines)
        m_log->clear();
    m_log->appendPlainText(line);
}
