#pragma once

// The clock that the simulated unit paces and stamps its blocks by:
// CLOCK_MONOTONIC in nanoseconds, as the benches and the soak read it too.

#include <QtGlobal>

#include <limits>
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

// baseNs + ms milliseconds, saturated: a deadline that a recording or a
// script puts far ahead stays far ahead instead of wrapping into the past.
inline qint64 nsAfterMs(qint64 baseNs, qint64 ms)
{
    qint64 ns = 0;
    qint64 at = 0;
    if (__builtin_mul_overflow(ms, qint64(1000000), &ns) || __builtin_add_overflow(baseNs, ns, &at))
        return ms < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return at;
}
