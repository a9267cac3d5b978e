#pragma once
// Runs blocking work (an HTTP exchange, a file read) on a worker and hands the result to `done`
// on the owner's thread. Nothing is delivered once the owner is gone or the call was cancelled;
// the owner going cancels the call, so work that takes the flag stops too.
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

// The owner's hold on one call. Work that takes the flag (e.g. for ServiceClient::exchange) stops
// soon after cancel(); a cancelled call's result is dropped either way.
class AsyncCall
{
public:
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    const std::atomic_bool &cancelFlag() const { return m_cancelled; }
    // The work has returned (its result may not have been delivered yet).
    bool finished() const { return m_finished; }
    void markFinished() { m_finished = true; }

private:
    std::atomic_bool m_cancelled {false};
    std::atomic_bool m_finished {false};
};
using AsyncHandle = std::shared_ptr<AsyncCall>;

// Where a call runs; every call names one. Interactive: what the operator waits for (the login
// and its settings, record reads and saves, posts, searches, the settings refresh, the update
// check), which must never queue behind long work. Long: walks over rows, address lookups, track
// fetches, map loads, the weather; a bounded pool of its own, so that however much of it waits
// on a slow service, it holds no more than its own threads.
enum class WorkPool { Interactive, Long };
QThreadPool *workPool(WorkPool which);

// `work` is R() or R(const std::atomic_bool &cancelled); `done` takes the R. The hand-over
// lives in a child of `owner`, so it goes with the owner. `pool` is one of workPool()'s or a
// caller's own (the monitoring connect).
template <typename R, typename Work, typename Done>
AsyncHandle runAsync(QThreadPool *pool, QObject *owner, Work work, Done done)
{
    Q_ASSERT(pool);
    auto call = std::make_shared<AsyncCall>();
    auto *watcher = new QFutureWatcher<R>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
        [watcher, call, done = std::move(done)]() mutable {
            watcher->deleteLater();
            if (call->cancelled() || !watcher->future().resultCount())
                return;
            done(watcher->future().takeResult());
        });
    QObject::connect(watcher, &QObject::destroyed, [call] { call->cancel(); });
    auto job = [call, work = std::move(work)]() mutable {
        R result = [&] {
            if constexpr (std::is_invocable_v<Work &, const std::atomic_bool &>)
                return work(call->cancelFlag());
            else
                return work();
        }();
        call->markFinished();
        return result;
    };
    watcher->setFuture(QtConcurrent::run(pool, std::move(job)));
    return call;
}

template <typename R, typename Work, typename Done>
AsyncHandle runAsync(WorkPool pool, QObject *owner, Work work, Done done)
{
    return runAsync<R>(workPool(pool), owner, std::move(work), std::move(done));
}

// Work that hands over results as it goes (a walk over rows): `work(send, cancelled)` calls
// send(item) for each; `onItem` gets each on the owner's thread, in order, then `done` runs.
// Like runAsync, nothing is delivered once the owner is gone or the call was cancelled.
template <typename Item, typename Work, typename OnItem, typename Done>
AsyncHandle runAsyncStream(WorkPool pool, QObject *owner, Work work, OnItem onItem, Done done)
{
    auto call = std::make_shared<AsyncCall>();
    auto *watcher = new QFutureWatcher<Item>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::resultReadyAt, owner,
        [watcher, call, onItem = std::move(onItem)](int i) mutable {
            if (!call->cancelled())
                onItem(watcher->resultAt(i));
        });
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
        [watcher, call, done = std::move(done)]() mutable {
            watcher->deleteLater();
            if (!call->cancelled())
                done();
        });
    QObject::connect(watcher, &QObject::destroyed, [call] { call->cancel(); });
    auto job = [call, work = std::move(work)](QPromise<Item> &promise) mutable {
        work([&promise](Item item) { promise.addResult(std::move(item)); }, call->cancelFlag());
        call->markFinished();
    };
    watcher->setFuture(QtConcurrent::run(workPool(pool), std::move(job)));
    return call;
}
