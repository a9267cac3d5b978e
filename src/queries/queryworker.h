#pragma once
// One worker thread per search (`TReadThread`). It runs the job off the UI thread and hands the
// outcome to the window that started it, queued onto the window's thread; when that window has
// gone the outcome is dropped. The window does not keep or wait for the worker: a run that is
// cancelled or outlived by its window ends on its own and frees itself.
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct QueryOutcome
{
    std::vector<QStringList> rows;
    QString message; // shown to the operator ("提示"), no rows
    QStringList extra; // per-query values beside the rows (e.g. the picture entries)
};

class TReadThread
{
public:
    using Job = std::function<QueryOutcome(const std::atomic_bool &cancelled)>;
    using Done = std::function<void(QueryOutcome &&)>;

    // Starts the job on a thread of its own; `done` runs on `window`'s thread, unless the run
    // was cancelled or the window destroyed first.
    static std::shared_ptr<TReadThread> start(QObject *window, Job job, Done done);

    // Asks the run to stop (an HTTP request in flight is aborted); its outcome is dropped.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    const std::atomic_bool &cancelFlag() const { return m_cancelled; }
    bool finished() const { return m_finished; }

private:
    std::atomic_bool m_cancelled {false};
    std::atomic_bool m_finished {false};
};
