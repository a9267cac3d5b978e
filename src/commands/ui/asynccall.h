#pragma once
// Runs blocking work (an HTTP exchange) on a worker and hands the result to `done` on the
// owner's thread; nothing is delivered once the owner is gone.
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>
#include <functional>

template <typename R>
void runAsync(QObject *owner, std::function<R()> work, std::function<void(const R &)> done)
{
    auto *watcher = new QFutureWatcher<R>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done] {
        if (watcher->future().resultCount())
            done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}
