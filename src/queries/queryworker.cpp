/*
 * Starts search jobs through runAsync, with QueryOutcome as their result type.
 */
#include "queries/queryworker.h"

AsyncHandle SearchTask::start(WorkPool pool, QObject *window, Job job, Done done)
{
    return runAsync<QueryOutcome>(pool, window, std::move(job), std::move(done));
}
