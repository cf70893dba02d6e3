#pragma once

// A test sequence as the runner carries it out: the line settings, the units,
// and the steps as the file writes them, repeats and groups as a tree. The
// tree is never unrolled: stepcursor.h walks it in the order the steps run,
// so that a step's place is its path and its round counters.
// sequenceparser.h reads it from a YAML file.

#include "core/outcomekind.h"
#include "core/catalogue.h"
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
    // The code of the data frame that confirms the command (a Write's DW): a
    // step that expects ok and names no frame of its own passes on no less.
    QByteArray confirmation;
};

// A fault that a step arms on a simulated unit before its command.
struct StepFault {
    Fault fault;
    QString unit; // the simulated unit it is armed on; empty: every unit
};

// An answer that says the unit refused the command (the simulated unit
// answers DA with E02 or E03): a step whose data frame matches fails, unless
// the step expects that answer.
struct Refusal {
    QByteArray response;  // empty: none is checked (with an empty pattern: no refusal at all)
    QString dataPattern;  // a regular expression on the data; empty: any

    bool isSet() const { return !response.isEmpty() || !dataPattern.isEmpty(); }
};

struct SequenceStep {
    QString number;        // "3", "4.2": its place in the file's lists
    QString name;          // the command's name, or the step's "name"
    int line = 0;          // where it stands in the file (1-based)
    const CatalogueEntry *entry = nullptr; // the command, never a header line
    QByteArray parameter;  // for a command that takes the parameter box
    QList<QByteArray> tracks; // for a command that takes write data
    bool writesTracks = false; // Write or Write insert Front
    StepExpectation expect;
    int pauseMs = 0;       // before the step, on top of the gap between commands
    bool stopOnFail = true;
    int retry = 0;         // a failed step is tried again this many times
    int timeoutMs = 0;     // the longest an attempt may take; 0: no limit
    QList<StepFault> faults;
    Refusal refused;       // the file's, or the step's own
};

// One entry of a list of steps: a command step, or a group of steps of its
// own; either is run repeat times.
struct SequenceNode {
    int repeat = 1;
    bool group = false;
    SequenceStep step;              // a command step
    QList<SequenceNode> children;   // a group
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
    Refusal refused;       // the file's "refused", for every step that sets none
    int timeoutMs = 0;     // the file's "timeout", for every step that sets none
    QList<SequenceNode> steps;
};
