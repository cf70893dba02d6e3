#pragma once

// A test sequence as the runner carries it out: the line settings, the units,
// and the steps in the order they run (repeats and groups already unrolled).
// sequenceparser.h reads it from a YAML file.

#include "runner/outcomekind.h"
#include "core/protocolsettings.h"
#include "sim/simulatedunit.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// What a step must end with to pass.
struct StepExpectation {
    OutcomeKind outcome = OutcomeKind::Ok;
    QByteArray response;           // the data frame's response code ("DR"); empty: any or none
    QString dataPattern;           // a regular expression on the data; empty: none
    QMap<int, QString> fieldPatterns; // field number (from 1, at DataSeparator) -> expression
    bool verifyWritten = false;    // the tracks read equal those of the last Write
};

// A fault that a step arms on a simulated unit before its command.
struct StepFault {
    Fault fault;
    QString unit; // the simulated unit it is armed on; empty: every unit
};

struct SequenceStep {
    QString title;         // "3 Read", "4.2 Write (3/10)": as reports name it
    int line = 0;          // where it stands in the file (1-based)
    QByteArray entryText;  // the catalogue entry, as the command list shows it
    QString parameter;     // for a command that takes the parameter box
    QList<QByteArray> tracks; // for a command that takes write data
    bool writesTracks = false; // Write or Write insert Front
    StepExpectation expect;
    int pauseMs = 0;       // before the step, on top of the gap between commands
    bool stopOnFail = true;
    QList<StepFault> faults;
};

struct SequenceUnit {
    QString name;
    QString device;
    CommSettingRecord line;
    quint8 bccMode = 1;
};

struct Sequence {
    QString file;
    QString name;          // the file's "name", else its base name
    CommSettingRecord line;
    quint8 bccMode = 1;
    QList<SequenceUnit> units;
    QList<SequenceStep> steps;
};
