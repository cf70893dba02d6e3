/*
 * Collects times one by one and answers quantiles from them. add and merge keep the plain values
 * in m_values until they would pass ExactLimit; then spill moves them into m_buckets for good, and
 * quantile reads whichever of the two holds the data. The count and the maximum are kept apart
 * from both, so they stay exact.
 */
#include "report/durationstats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Step = 1.02;
constexpr double Smallest = 0.1; // ms
} // namespace

// Bucket i starts at Smallest * Step^i, so 1 ms gives ln(10) / ln(1.02) = 116.3 and lands in
// bucket 116. Zero has no logarithm and goes to the extra last slot.
int DurationStats::bucketOf(qint64 ms)
{
    if (ms <= 0)
        return Buckets;
    const int bucket = int(std::log(double(ms) / Smallest) / std::log(Step));
    return std::clamp(bucket, 0, Buckets - 1);
}

double DurationStats::bucketValue(int bucket)
{
    if (bucket == Buckets)
        return 0;
    // The middle of the bucket, in the ratio's sense.
    return Smallest * std::pow(Step, double(bucket) + 0.5);
}

void DurationStats::spill()
{
    for (const qint64 value : std::as_const(m_values))
        ++m_buckets[size_t(bucketOf(value))];
    m_values.clear();
    m_values.squeeze();
    m_exact = false;
}

void DurationStats::add(qint64 ms)
{
    ++m_count;
    m_maxMs = std::max(m_maxMs, ms);
    if (m_exact && m_values.size() < ExactLimit) {
        m_values.append(ms);
        return;
    }
    if (m_exact)
        spill();
    ++m_buckets[size_t(bucketOf(ms))];
}

void DurationStats::merge(const DurationStats &other)
{
    if (m_exact && other.m_exact && m_values.size() + other.m_values.size() <= ExactLimit) {
        m_values += other.m_values;
    } else {
        if (m_exact)
            spill();
        // An exact other holds only values and a spilled one only buckets, so running both loops
        // counts each of its times once.
        for (const qint64 value : other.m_values)
            ++m_buckets[size_t(bucketOf(value))];
        for (int i = 0; i <= Buckets; ++i)
            m_buckets[size_t(i)] += other.m_buckets[size_t(i)];
    }
    m_count += other.m_count;
    m_maxMs = std::max(m_maxMs, other.m_maxMs);
}

double DurationStats::quantile(double p) const
{
    if (m_count == 0)
        return 0;
    // Nearest rank: the smallest value with at least p of the values at or below it.
    const qint64 rank = std::max<qint64>(1, qint64(std::ceil(p * double(m_count))));
    if (m_exact) {
        QList<qint64> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        return double(sorted.at(std::min<qint64>(rank, sorted.size()) - 1));
    }
    qint64 seen = m_buckets[Buckets]; // 0 ms first
    if (seen >= rank)
        return 0;
    for (int i = 0; i < Buckets; ++i) {
        seen += m_buckets[size_t(i)];
        // A bucket's middle can lie above the largest time that fell into it, hence the cap.
        if (seen >= rank)
            return std::min(bucketValue(i), double(m_maxMs));
    }
    return double(m_maxMs);
}
