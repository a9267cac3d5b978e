#pragma once
// One worker per search (`SearchTask`). It runs the job off the UI thread on the pool the caller
// names (a search is interactive, a walk over rows long work) and hands the outcome to the
// window that started it, queued onto the window's thread; when that window has gone or the run
// was cancelled the outcome is dropped. The window does not wait for the worker: a run that is
// cancelled or outlived by its window ends on its own.
#include "link/asynccall.h"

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

class SearchTask
{
public:
    using Job = std::function<QueryOutcome(const std::atomic_bool &cancelled)>;
    using Done = std::function<void(QueryOutcome &&)>;

    // Starts the job; `done` runs on `window`'s thread, unless the run was cancelled (an HTTP
    // request in flight is then aborted) or the window destroyed first.
    static AsyncHandle start(WorkPool pool, QObject *window, Job job, Done done);
};
