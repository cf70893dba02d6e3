#pragma once

// The times of one step over a run, for its median, 95th percentile and
// maximum. Exact while the step has run no more than ExactLimit times (the
// figures then equal those worked out from the JSON report); past that, from
// a histogram of buckets 2 % wide, so that the memory stays the same however
// long the run (the figures are then marked approximate).

#include <QList>
#include <QtGlobal>

#include <array>

class DurationStats {
public:
    static constexpr int ExactLimit = 2000;

    void add(qint64 ms);
    void merge(const DurationStats &other);

    qint64 count() const { return m_count; }
    qint64 maxMs() const { return m_maxMs; }
    bool exact() const { return m_exact; }
    // The value below which the fraction p (0..1) of the times lies (nearest
    // rank), in ms; 0 with no times.
    double quantile(double p) const;

private:
    static constexpr int Buckets = 640; // 1.02^640: from 0.1 ms beyond 30 hours
    static int bucketOf(qint64 ms);
    static double bucketValue(int bucket);
    void spill();

    qint64 m_count = 0;
    qint64 m_maxMs = 0;
    bool m_exact = true;
    QList<qint64> m_values;                  // while exact
    std::array<qint64, Buckets + 1> m_buckets{}; // once not; the last holds 0 ms
};
