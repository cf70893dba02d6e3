#pragma once

// What a run found. A unit's record keeps counts of its steps and the detail
// of only a bounded number of them (every step while the run is short, then
// the failures up to a bound), so that its size does not grow with the steps
// run; the reports get every step as it ends, through reportspill.h.

#include "runner/steprecord.h"
#include "runner/stepstats.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

class ReportSpill;
class UnitDigest;

struct UnitRecord {
    // The steps that the end table lists: all while a unit has run no more
    // than ListedSteps, then only the failures and skips: the first
    // KeptFailures / 2 of them and the latest KeptFailures / 2.
    static constexpr int ListedSteps = 50;
    static constexpr int KeptFailures = 100;

    QString name;
    QString device;
    QString openError;  // the port did not open: the description
    QString lost;       // the device went away: the description
    QString replayShort; // the run ended before the replayed recording did: what was left
    bool interrupted = false;
    QDateTime started;
    qint64 durationMs = 0;

    qint64 passedSteps = 0;
    qint64 failedSteps = 0;  // and a port that did not open or a unit lost
    qint64 skippedSteps = 0; // the rest not run included
    qint64 errors = 0;       // of those failed: the port did not open, the unit was lost
    qint64 failedCases = 0;  // the testcases that failed and are no error (JUnit's failures)
    qint64 testcases = 0;    // as JUnit counts them: the rest not run is one
    qint64 skippedCases = 0;
    qint64 flakySteps = 0;   // of those passed: passed on a retry
    QList<StepRecord> steps; // the listed steps, in run order
    // Where the latest failures begin in steps, once failures between the
    // first and the latest have been dropped; -1 until then.
    qsizetype latestFrom = -1;
    qint64 unlistedPassed = 0;
    qint64 unlistedFailed = 0;
    StepStats stats; // per step of the file: runs, failures, times
    std::shared_ptr<ReportSpill> spill; // every step for the reports; null when none is written
    std::shared_ptr<UnitDigest> digest; // what the HTML report draws; null when none is written

    // Counts the step and keeps it where the bounds allow.
    void add(const StepRecord &step);
    // Every step passed, the port opened and the unit was not lost.
    bool passed() const;
    // A port that did not open, or a unit lost that no step expected.
    bool rigProblem() const { return errors > 0; }
};

struct RunRecord {
    QString sequenceFile;
    QString sequenceName;
    qint64 stepCount = 0; // the steps of the sequence, per unit
    QDateTime started;
    qint64 durationMs = 0;
    bool interrupted = false;
    QList<UnitRecord> units;

    bool passed() const;
    bool rigProblem() const;
};

// Sent from a unit's thread as each step starts and ends, for the progress lines.
struct StepProgress {
    int unit = 0;
    qint64 ordinal = 0;
    qint64 count = 1;
    QString title;
    StepRecord::Status status = StepRecord::Status::Skipped;
    OutcomeKind outcome = OutcomeKind::Ok;
    qint64 durationMs = 0;
    int attempts = 1;  // the attempts it took; the last one counted
    QString summary; // for a failure: the first problem and the message line
};
Q_DECLARE_METATYPE(StepProgress)

QString statusName(StepRecord::Status status); // "pass", "fail", "skipped"
