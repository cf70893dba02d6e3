#pragma once

// One event of the line as the engine saw it: a block sent or received, or the
// verdict of a step. The engine raises one for every SD: and RD: line it
// writes to the monitor, and for every verdict, so that observers (the
// explaining notes, the timestamps, the counters, the trace, the runner's
// report) all work from the same events and nobody reads the monitor's text
// back.

#include "core/exchangeresult.h"
#include "core/portloss.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

struct LineEvent {
    enum class Kind {
        Sent,     // a block went to the unit (its SD: line is written)
        Received, // a block came from the unit (its RD: line is written)
        Verdict,  // a step ended, or a wait or check inside it
    };
    // What the block or verdict belongs to.
    enum class Phase {
        Idle,      // the receive handler, no exchange running: answers to the unit's own blocks
        Command,   // a command transaction: ENQ, frame, EOT and their answers
        DataAck,   // the ACK that takes up data the unit announced
        DataCheck, // the check of a data frame: NAK, CAN, ACK and repeated frames
    };
    enum class Outcome {
        None,       // not a verdict
        NoAnswer,   // a wait ended without an answer
        BccError,   // a data frame failed its block check
        Finished,   // a step ended; result says how (its message line is rendered from it)
        PortLost,   // the device went away; loss says which and why
    };

    Kind kind = Kind::Sent;
    Phase phase = Phase::Idle;
    Outcome outcome = Outcome::None;
    qint64 timeMs = 0;  // the engine's monotonic clock
    QByteArray bytes;   // the block (Sent, Received)
    int attempt = 0;    // Command: the attempt, 1 to retryMax
    int retryMax = 0;   // Command and DataCheck: the limit in force
    int nakCount = 0;   // DataCheck: bad frames so far
    int waitedMs = 0;   // NoAnswer: how long the wait was
    bool ok = false;    // Finished: the step counted as success
    ExchangeResult result; // Finished: the step's typed result
    PortLoss loss;         // PortLost: the device and the cause, as the control saw them
};

Q_DECLARE_METATYPE(LineEvent)
