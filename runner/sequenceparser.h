#pragma once

// Reads a test sequence from YAML (yaml-cpp). Every mistake that can be seen
// before a unit is touched is found here and named by file, line and column,
// so that a sequence with an error sends nothing at all.

#include "runner/sequence.h"
#include "runner/sequenceoptions.h"

#include <QByteArray>
#include <QString>

struct SequenceError {
    QString file;
    int line = 0;   // 1-based; 0 when the error has no place in the file
    int column = 0; // 1-based
    QString message;

    // "file:line:column: message", or "file: message".
    QString text() const;
};

bool parseSequence(const QByteArray &yaml, const QString &file, const SequenceOptions &options,
                   Sequence *sequence, SequenceError *error);
// Reads the file and parses it.
bool loadSequence(const QString &path, const SequenceOptions &options, Sequence *sequence, SequenceError *error);
