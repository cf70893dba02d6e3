/*
 * Folds one bin into another: counts and sums add and the larger maximum stays, so no total is
 * lost when bins widen.
 */
#include "report/timebins.h"

#include <algorithm>

void ResultBin::merge(const ResultBin &other)
{
    passed += other.passed;
    failed += other.failed;
    flaky += other.flaky;
    skipped += other.skipped;
    lost += other.lost;
    interrupted += other.interrupted;
}

void DurationBin::add(qint64 ms)
{
    ++count;
    sumMs += double(ms);
    maxMs = std::max(maxMs, ms);
}

void DurationBin::merge(const DurationBin &other)
{
    count += other.count;
    sumMs += other.sumMs;
    maxMs = std::max(maxMs, other.maxMs);
}
