#pragma once
// The smoke mode of a benchmark (ROVLANE_BENCH_SMOKE set): its smallest size for a few seconds,
// so the test command shows that it still starts, runs and prints its figures. The figures of a
// smoke run mean nothing, and the targets a benchmark checks are not held against them.
#include <QtGlobal>

inline bool benchSmoke()
{
    static const bool smoke = qEnvironmentVariableIsSet("ROVLANE_BENCH_SMOKE");
    return smoke;
}

// `full` in a measuring run, `smoke` in the smoke mode.
template <typename T> T benchSize(T full, T smoke)
{
    return benchSmoke() ? smoke : full;
}
