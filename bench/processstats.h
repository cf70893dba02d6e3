#pragma once

// Readings of the clock, the CPU time and the memory of this process, as the
// benchmarks and the soak report them.

#include <QtGlobal>

namespace ProcessStats {

// CLOCK_MONOTONIC in nanoseconds: the clock that QElapsedTimer and the
// simulated unit's transcript read on Linux.
qint64 monotonicNs();

// CPU time (user and system) of the calling thread alone, in nanoseconds.
qint64 threadCpuNs();

// CPU time (user and system) of the whole process, every thread, in nanoseconds.
qint64 processCpuNs();

// Resident memory (VmRSS of /proc/self/status) in kilobytes; -1 when unreadable.
qint64 residentKb();
// The most the process has had resident so far, as the kernel counts it (VmHWM).
qint64 peakResidentKb();

// The threads of this process and its open file descriptors (the entries of
// /proc/self/task and /proc/self/fd).
int threadCount();
int openDescriptors();

// The three of them at one moment, as the long runs sample them.
struct Reading {
    qint64 rssKb = 0;
    int threads = 0;
    int descriptors = 0;
};
Reading readNow();

} // namespace ProcessStats
