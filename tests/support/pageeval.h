// Runs a script in a web page from a test and returns its value (invalid when the page does not
// answer within 10 s).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <memory>

inline QVariant evaluateInPage(QWebEnginePage *page, const QString &script)
{
    // Shared: an answer that comes after the wait gave up must not write into a gone frame.
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    const QDeadlineTimer deadline(10000);
    while (!answer->done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!answer->done)
        qWarning("page did not answer: %s", qPrintable(script.left(80)));
    return answer->value;
}
