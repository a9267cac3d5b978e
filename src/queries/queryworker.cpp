#include "queries/queryworker.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QThreadPool *searchPool()
{
    // Searches block in HTTP for as long as the service takes: a pool of their own, so they never
    // queue behind each other or behind other work of the global pool.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(10000);
        return p;
    }();
    return pool;
}
} // namespace

std::shared_ptr<TReadThread> TReadThread::start(QObject *window, Job job, Done done)
{
    auto run = std::make_shared<TReadThread>();
    // The watcher is the window's child: it reports on the window's thread, and it goes with
    // the window, so an outcome arriving later has nobody to reach.
    auto *watcher = new QFutureWatcher<QueryOutcome>(window);
    QObject::connect(watcher, &QFutureWatcher<QueryOutcome>::finished, watcher,
        [watcher, run, done = std::move(done)] {
            watcher->deleteLater();
            if (run->m_cancelled)
                return;
            QueryOutcome outcome = watcher->future().takeResult();
            done(std::move(outcome));
        });
    watcher->setFuture(QtConcurrent::run(searchPool(), [run, job = std::move(job)] {
        QueryOutcome outcome = job(run->m_cancelled);
        run->m_finished = true;
        return outcome;
    }));
    return run;
}
