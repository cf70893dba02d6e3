#pragma once

// What a run found: for each unit, each planned step with its result, its
// message line, the message boxes and the line events of its exchange. The
// reports (table, JUnit, JSON) are written from these.

#include "core/lineevent.h"
#include "runner/outcomekind.h"
#include "core/protocolsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct StepRecord {
    enum class Status { Passed, Failed, Skipped };

    Status status = Status::Skipped;
    bool ran = false;              // the command went to the unit
    OutcomeKind outcome = OutcomeKind::Ok;
    QString messageLine;           // the engine's message line at the step's end
    QString note;                  // what the runner saw beyond it ("no EOT within 1000 ms")
    QStringList problems;          // how the step missed its expectation; why it was skipped
    QStringList boxes;             // message boxes during the step ("Communication Error: ...")
    QByteArray responseCode;       // of the data frame that passed its check
    QByteArray responseData;
    QList<LineEvent> events;       // the step's blocks and verdicts, in order
    qint64 startMs = 0;            // the unit's clock (from the unit's start)
    qint64 durationMs = 0;
};

struct UnitRecord {
    QString name;
    QString device;
    FramingSettings framing; // the unit's, by which its blocks are explained
    QString openError;  // the port did not open: the description
    QString lost;       // the device went away: the description
    bool interrupted = false;
    QDateTime started;
    qint64 durationMs = 0;
    QList<StepRecord> steps; // one per step of the sequence

    int count(StepRecord::Status status) const;
    // Every step passed and the port opened.
    bool passed() const;
};

struct RunRecord {
    QString sequenceFile;
    QString sequenceName;
    QStringList stepTitles;
    QDateTime started;
    qint64 durationMs = 0;
    bool interrupted = false;
    QList<UnitRecord> units;

    bool passed() const;
};

// Sent from a unit's thread as each step starts and ends, for the progress lines.
struct StepProgress {
    int unit = 0;
    int step = 0;
    StepRecord::Status status = StepRecord::Status::Skipped;
    OutcomeKind outcome = OutcomeKind::Ok;
    qint64 durationMs = 0;
    QString summary; // for a failure: the first problem and the message line
};
Q_DECLARE_METATYPE(StepProgress)

QString statusName(StepRecord::Status status); // "pass", "fail", "skipped"
