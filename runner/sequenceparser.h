#pragma once

// Reads a test sequence from YAML (yaml-cpp). Every mistake that can be seen
// before a unit is touched is found here and named by file, line and column,
// so that a sequence with an error sends nothing at all.

#include "runner/sequence.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct SequenceError {
    QString file;
    int line = 0;   // 1-based; 0 when the error has no place in the file
    int column = 0; // 1-based
    QString message;

    // "file:line:column: message", or "file: message".
    QString text() const;
};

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

bool parseSequence(const QByteArray &yaml, const QString &file, const SequenceOptions &options,
                   Sequence *sequence, SequenceError *error);
// Reads the file and parses it.
bool loadSequence(const QString &path, const SequenceOptions &options, Sequence *sequence, SequenceError *error);
