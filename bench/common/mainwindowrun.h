// What the benchmarks that log a real main window in against fleetsim share.
#pragma once

#include "maps/ui/webmapwindow.h"
#include "widgets/appdialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The main window's web map once its page has loaded; null before.
inline WebMapWindow *loadedMap(QWidget *main)
{
    for (WebMapWindow *w : main->findChildren<WebMapWindow *>())
        if (w->isVisible() && w->pageReady())
            return w;
    return nullptr;
}

// A script's value in the map page (invalid when it does not answer within 10 s).
inline QVariant evaluateInMap(WebMapWindow &w, const QString &script)
{
    w.flushCalls();
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    w.mapview()->page()->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    waitUntil([&] { return answer->done; }, 10000);
    return answer->value;
}

// Message boxes are answered "OK" at once and written to stderr under the benchmark's name.
inline void answerMessageBoxes(const char *bench)
{
    appdialogs::setHook([bench](const appdialogs::Request &r) {
        std::fprintf(
            stderr, "%s: message box %s: %s\n", bench, qPrintable(r.caption), qPrintable(r.text));
        return QMessageBox::Ok;
    });
}
