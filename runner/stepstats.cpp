/*
 * Gathers run counts, failures and times per step place, and reads the median from a sorted
 * histogram of rounded times instead of a list of every run.
 */
#include "runner/stepstats.h"

qint64 RoundedTimeMs(qint64 ms)
{
    if (ms < 1000)
        return qMax<qint64>(0, ms);
    // For 12345 the unit grows to 100, and adding 50 before the division gives 12300. Rounding may
    // carry: 9996 becomes 10000.
    qint64 unit = 1;
    while (ms / unit >= 1000)
        unit *= 10;
    return (ms + unit / 2) / unit * unit;
}

qint64 StepTimes::medianMs() const
{
    if (runs == 0)
        return 0;
    // The lower middle of an even count, as a time that was seen.
    const qint64 middle = (runs + 1) / 2;
    // The map runs in ascending order of time: with 100 seen once and 200 three times, the middle
    // is 2 and the answer 200.
    qint64 seen = 0;
    for (auto it = rounded.constBegin(); it != rounded.constEnd(); ++it) {
        seen += it.value();
        if (seen >= middle)
            return it.key();
    }
    return rounded.isEmpty() ? 0 : rounded.lastKey();
}

void StepTimes::add(qint64 durationMs, bool failed)
{
    ++runs;
    failures += failed ? 1 : 0;
    slowestMs = qMax(slowestMs, durationMs);
    ++rounded[RoundedTimeMs(durationMs)];
}

void StepTimes::merge(const StepTimes &other)
{
    runs += other.runs;
    failures += other.failures;
    slowestMs = qMax(slowestMs, other.slowestMs);
    for (auto it = other.rounded.constBegin(); it != other.rounded.constEnd(); ++it)
        rounded[it.key()] += it.value();
}

StepTimes &StepStats::entry(const QString &place, const QString &name)
{
    const auto found = m_index.constFind(place);
    if (found != m_index.constEnd())
        return m_steps[found.value()];
    // The size is taken before the append, so it is the new entry's position. Positions stay valid
    // when the list reallocates, as pointers would not.
    m_index.insert(place, m_steps.size());
    StepTimes times;
    times.place = place;
    times.name = name;
    m_steps.append(times);
    return m_steps.last();
}

void StepStats::add(const QString &place, const QString &name, qint64 durationMs, bool failed)
{
    entry(place, name).add(durationMs, failed);
}

void StepStats::merge(const StepStats &other)
{
    for (const StepTimes &times : other.m_steps)
        entry(times.place, times.name).merge(times);
}
