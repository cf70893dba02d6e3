#pragma once

// A run's time cut into a fixed number of bins, so that a night of steps is
// drawn from a few hundred numbers, not from every step: the bins start
// narrow, and whenever the time goes past the last bin, neighbours are merged
// in pairs and the width doubles. The memory never grows with the run.

#include <QtGlobal>

#include <array>
#include <limits>

// How the steps within a bin ended.
struct ResultBin {
    qint64 passed = 0;
    qint64 failed = 0;
    qint64 flaky = 0;   // passed, but only on a retry
    qint64 skipped = 0;
    qint64 lost = 0;    // the unit was lost here
    qint64 interrupted = 0;

    void merge(const ResultBin &other);
    bool empty() const { return passed + failed + flaky + skipped + lost + interrupted == 0; }
};

// The times of the steps within a bin.
struct DurationBin {
    qint64 count = 0;
    double sumMs = 0;
    qint64 maxMs = 0;

    void add(qint64 ms);
    void merge(const DurationBin &other);
    bool empty() const { return count == 0; }
};

template <typename Bin>
class TimeBins {
public:
    static constexpr int Capacity = 240;

    explicit TimeBins(qint64 firstWidthMs = 10) : m_widthMs(qMax<qint64>(1, firstWidthMs)) {}

    // The bin that holds timeMs (from the start of the run); earlier times
    // go to the first bin.
    Bin &at(qint64 timeMs)
    {
        timeMs = qMax<qint64>(0, timeMs);
        while (timeMs / m_widthMs >= Capacity && widen()) {
        }
        const int index = int(qMin<qint64>(timeMs / m_widthMs, Capacity - 1));
        m_used = qMax(m_used, index + 1);
        return m_bins[size_t(index)];
    }

    qint64 widthMs() const { return m_widthMs; }
    int used() const { return m_used; }
    const Bin &bin(int index) const { return m_bins[size_t(index)]; }

private:
    // False when the bins are as wide as they can be (a clock far off).
    bool widen()
    {
        if (m_widthMs > (std::numeric_limits<qint64>::max)() / 4)
            return false;
        for (int i = 0; i < Capacity / 2; ++i) {
            Bin merged = m_bins[size_t(2 * i)];
            merged.merge(m_bins[size_t(2 * i + 1)]);
            m_bins[size_t(i)] = merged;
        }
        for (int i = Capacity / 2; i < Capacity; ++i)
            m_bins[size_t(i)] = Bin();
        m_used = (m_used + 1) / 2;
        m_widthMs *= 2;
        return true;
    }

    qint64 m_widthMs;
    int m_used = 0;
    std::array<Bin, Capacity> m_bins{};
};
