#include "queries/queryworker.h"

#include <QThreadPool>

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

AsyncHandle SearchTask::start(QObject *window, Job job, Done done)
{
    return runAsync<QueryOutcome>(window, std::move(job), std::move(done), searchPool());
}
