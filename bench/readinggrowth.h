#pragma once

// Whether a long run's process stays flat: its readings from the moment the
// run has settled (its first minute, its first tenth) to its end, the first
// of them against the highest since, as the memory benches judge them.

#include "bench/processstats.h"

#include <QtGlobal>

class ReadingGrowth {
public:
    // Takes a reading made after the run settled; the first one is the base.
    void add(const ProcessStats::Reading &reading)
    {
        if (!m_settled) {
            m_first = reading;
            m_highest = reading;
            m_settled = true;
            return;
        }
        m_highest.rssKb = qMax(m_highest.rssKb, reading.rssKb);
        m_highest.threads = qMax(m_highest.threads, reading.threads);
        m_highest.descriptors = qMax(m_highest.descriptors, reading.descriptors);
    }

    bool settled() const { return m_settled; }
    const ProcessStats::Reading &first() const { return m_first; }
    // The largest of each figure, each on its own.
    const ProcessStats::Reading &highest() const { return m_highest; }
    qint64 rssGrowthKb() const { return m_highest.rssKb - m_first.rssKb; }

private:
    bool m_settled = false;
    ProcessStats::Reading m_first;
    ProcessStats::Reading m_highest;
};
