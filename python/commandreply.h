#pragma once

// What became of one call on a unit, as the Python module hands it on: the
// step's outcome as the runner judges it, the data frame that passed its
// check taken apart, how many attempts it took and how long, and every block
// and verdict of the call as its trace record (time, direction, bytes, note).

#include "monitor/tracerecord.h"
#include "core/outcomekind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct CommandReply {
    OutcomeKind outcome = OutcomeKind::Ok;
    bool hasFrame = false;          // a data frame passed its check
    QByteArray responseCode;        // its code ("DR"), when hasFrame
    QString meaning;                // what the code means ("Read response"); empty for an unknown code
    QByteArray data;                // what follows the code
    QList<QByteArray> tracks;       // the data split at DataSeparator
    int attempts = 0;               // of the command transaction
    qint64 elapsedNs = 0;           // from the call's first block to its end
    QString messageLine;            // the message line as the call left it
    QString note;                   // what was seen beyond the message line ("no EOT within 1000 ms")
    QStringList boxes;              // message boxes the call raised ("Communication Error: ...")
    QList<TraceRecord> records;     // every block and verdict of the call, in order
};
