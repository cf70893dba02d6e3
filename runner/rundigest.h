#pragma once

// What the HTML report draws of one unit, gathered step by step as they end,
// in memory that does not grow with the run: the results in time bins, for
// each step its runs, failures and times, for each command its round trips
// over the least time the protocol allows, and the first and latest failures
// with their whole exchange. Filled on the unit's thread, read once the unit
// is done.

#include "report/durationstats.h"
#include "report/timebins.h"
#include "runner/steprecord.h"

#include "core/protocolsettings.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <vector>

// How fast the unit's line is, for the least time of an exchange.
struct LineTiming {
    double characterMs = 0; // one character on the line: start, data, parity and stop bits
    int charWaitMs = 0;     // the quiet that ends each block the unit sends
};
LineTiming lineTimingOf(const CommSettingRecord &line, int charWaitMs);

struct StepDigest {
    QString title; // the step without its round counters: "3 Read"
    qint64 runs = 0;
    qint64 failures = 0;
    qint64 flaky = 0;
    DurationStats times;
    TimeBins<DurationBin> overRun{100};
};

struct CommandDigest {
    // Round trip over the protocol's least time, in these bins (the upper
    // bounds; the last is open).
    static constexpr std::array<double, 8> RatioBounds{1.01, 1.02, 1.05, 1.1, 1.25, 1.5, 2.0, 5.0};

    QString command;
    qint64 exchanges = 0;
    std::array<qint64, RatioBounds.size() + 1> ratioCounts{};
    DurationStats roundTrips;
};

class UnitDigest {
public:
    static constexpr int FirstFailures = 5;
    static constexpr int LatestFailures = 5;
    static constexpr int FailureEvents = 300; // of a kept failure's exchange, the last

    explicit UnitDigest(const LineTiming &timing) : m_timing(timing) {}

    void add(const StepRecord &step);
    // The run was broken off here (Ctrl+C, a signal).
    void markInterrupted(qint64 atMs);

    const TimeBins<ResultBin> &results() const { return m_results; }
    const std::vector<StepDigest> &steps() const { return m_steps; }
    const std::vector<CommandDigest> &commands() const { return m_commands; }
    // The first failures, then the latest, in run order; failuresSeen() counts all.
    QList<StepRecord> keptFailures() const;
    qint64 failuresSeen() const { return m_failuresSeen; }
    qint64 lastMs() const { return m_lastMs; }

private:
    void addRoundTrip(const StepRecord &step);
    static StepRecord kept(const StepRecord &step);

    LineTiming m_timing;
    TimeBins<ResultBin> m_results{100};
    std::vector<StepDigest> m_steps;
    QHash<QString, size_t> m_stepIndex;
    std::vector<CommandDigest> m_commands;
    QHash<QString, size_t> m_commandIndex;
    QList<StepRecord> m_firstFailures;
    QList<StepRecord> m_latestFailures; // a ring of LatestFailures, oldest first
    qint64 m_failuresSeen = 0;
    qint64 m_lastMs = 0;
};

// "3 Read (2/10)" -> "3 Read": one row per step of the file, whatever its rounds.
QString stepBaseTitle(const QString &title);
