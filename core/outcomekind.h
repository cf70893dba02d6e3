#pragma once

// How an exchange, or a step of an unattended run, ended, in the words that a sequence file
// expects them ("ok", "no-response", ...). Taken from the engine's typed
// result of the step and, for the road of announced data, from what the runner
// saw of it.

#include "core/exchangeresult.h"

#include <QString>
#include <QStringList>

enum class OutcomeKind {
    Ok,          // the command's success (and its data, where it announced some)
    NoResponse,  // no answer within ResponseWait (to a block, or no data frame or EOT)
    NakOverflow, // every attempt refused with NAK: "Data send overflow"
    Nak,         // the last answer began with NAK
    Can,         // the last answer began with CAN
    Dle,         // the last answer began with DLE
    BccOverflow, // the data frame failed its block check RetryMax times: "NAK send overflow"
    Unexpected,  // an answer that the protocol does not allow there
    SendError,   // a block could not be sent
    CannotSend,  // the command did not go out: the line was not free
    Lost,        // the device went away
    Timeout,     // the step's time limit ran out (timeout:), and the runner ended it
};

QString outcomeName(OutcomeKind kind);
// False for a name that is none of the kinds.
bool outcomeFromName(const QString &name, OutcomeKind *kind);
QStringList outcomeNames();

// The kind of a command transaction's or data frame check's end.
OutcomeKind outcomeOf(ExchangeResult::Outcome outcome);
