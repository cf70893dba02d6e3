#pragma once

// The clock that the simulated unit paces and stamps its blocks by:
// CLOCK_MONOTONIC in nanoseconds, as the benches and the soak read it too.

#include <QtGlobal>

#include <time.h>

inline qint64 monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline timespec toTimespec(qint64 ns)
{
    timespec t = {};
    t.tv_sec = time_t(ns / 1000000000LL);
    t.tv_nsec = long(ns % 1000000000LL);
    return t;
}
