#pragma once

// What the command line asks of a sequence as it is read: simulated units in
// place of the file's, other devices, fewer units or steps, a replay. The
// parts of the reader take it as it is, so it stands apart from the reader.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct SequenceOptions {
    // N simulated units, named sim-1 .. sim-N, in place of the file's units;
    // their devices are filled in when they start.
    int simulate = 0;
    // --port NAME=DEVICE: the device of a unit that the file names.
    QList<QPair<QString, QString>> ports;
    // --unit NAME: only these of the file's units run; empty: all.
    QStringList units;
    // --replay: the units replay a recorded session, whose faults the steps
    // that made it may still name.
    bool replay = false;
    // --step PATTERN: only the steps that match one (stepselection.h); empty: all.
    QStringList stepPatterns;
};

// The name that simulated unit n (from 1) gets.
QString simulatedUnitName(int n);
