#pragma once

// One step of a run as it ended: its status and outcome, what missed, the
// message line and boxes, and the session's records of its blocks and
// verdicts, which the reports quote.

#include "core/outcomekind.h"
#include "monitor/tracerecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

constexpr int DetailBlocks = 8; // the last blocks of a failed step that the reports quote

struct StepRecord {
    enum class Status { Passed, Failed, Skipped };

    // One try of a step's command, for a step that was tried more than once.
    struct Attempt {
        bool passed = false;
        OutcomeKind outcome = OutcomeKind::Ok;
        QString missed;      // as the step's
        QString problem;     // the first way it missed; empty when it passed
        QStringList detail;  // the failure in words, as the reports quote it
        QDateTime started;
        qint64 startMs = 0;
        qint64 durationMs = 0;
    };

    // A failure of the rig rather than of the unit's answers: the port did
    // not open or the unit was lost. JUnit shows it as an <error>.
    enum class Kind { Step, OpenError, Lost, NotRun };

    Status status = Status::Skipped;
    Kind kind = Kind::Step;
    bool ran = false;              // the command went to the unit
    QString title;                 // "3 Read (2/10)"; for NotRun, the first step not run
    QString command;               // the catalogue entry it sent ("Read"); empty for no command
    qint64 ordinal = 0;            // the step's place in run order, from 1
    qint64 count = 1;              // the steps it stands for: NotRun stands for the rest
    OutcomeKind outcome = OutcomeKind::Ok;
    QString missed;                // the expectation that missed: an outcome, "response", "data", ...
    QString messageLine;           // the engine's message line at the step's end
    QString note;                  // what the runner saw beyond it ("no EOT within 1000 ms")
    QStringList problems;          // how the step missed its expectation; why it was skipped
    QStringList boxes;             // message boxes during the step ("Communication Error: ...")
    QByteArray responseCode;       // of the data frame that passed its check
    QByteArray responseData;
    QList<TraceRecord> records;    // the step's blocks and verdicts, in order, as the session recorded them
    QDateTime started;             // the wall clock as the step began
    qint64 startMs = 0;            // the unit's clock (from the unit's start)
    qint64 durationMs = 0;         // over all its attempts
    // Every attempt, in order, when the step was tried more than once (retry:);
    // the last is the one that counted. Empty for a step tried once.
    QList<Attempt> attempts;

    // Passed on a retry, after an attempt that failed.
    bool flaky() const { return status == Status::Passed && attempts.size() > 1; }
};
