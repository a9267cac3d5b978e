#include "link/asynccall.h"

#include <QCoreApplication>

namespace {

// The operator's requests each wait on the network for as long as the service takes: room for
// far more than anyone starts at once, so they never queue behind each other either.
constexpr int InteractiveThreads = 64;
// Long work mostly waits on the network too; its bound is what keeps a slow address service
// from holding more than a few threads.
constexpr int LongWorkThreads = 4;

QThreadPool *makePool(int threads)
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(10000);
    return pool;
}

struct Pools
{
    QThreadPool *interactive = makePool(InteractiveThreads);
    QThreadPool *longWork = makePool(LongWorkThreads);
};

Pools &pools()
{
    static Pools *p = [] {
        auto *made = new Pools;
        // Like Qt's own pool: the application's end waits for work still running (the exit
        // aborts every transfer first), so none of it outlives what it uses.
        qAddPostRoutine([] {
            pools().interactive->waitForDone();
            pools().longWork->waitForDone();
        });
        return made;
    }();
    return *p;
}

} // namespace

QThreadPool *workPool(WorkPool which)
{
    return which == WorkPool::Long ? pools().longWork : pools().interactive;
}
