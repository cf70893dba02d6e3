#pragma once

// How one step of the exchange with the unit ended, as the engine knew it:
// which step it was, its outcome, the attempts it took, the answer that
// decided it, the data frame it accepted and the reason of a loss or an
// abort. The engine publishes one with the verdict of every step (the
// Finished line event). It holds no words: StatusText and the message line
// are rendered from it where they are shown (core/messagetexts.h), and the
// runner, the counters and the monitor read its values.

#include "core/frameparser.h"
#include "core/responsecodes.h"

#include <QByteArray>
#include <QString>

struct ExchangeResult {
    enum class Step {
        None,      // no step ended: not a verdict
        Command,   // a command transaction: ENQ, frame and EOT, with repeats
        DataFrame, // the check of a data frame that the unit sent
        UnitEnq,   // the unit's ENQ, answered with ACK: it announces data
        UnitEot,   // the unit's EOT, answered with ACK (its data came) or NAK
        UnitNak,   // the unit's NAK, taken without an answer
        UnitCan,   // the unit's CAN, taken without an answer
        UnitAck,   // the unit's ACK, taken without an answer
        UnitEmpty, // an empty block, taken without an answer
    };
    enum class Outcome {
        Ok,          // the step succeeded
        NoResponse,  // no answer within ResponseWait
        Nak,         // the last answer began with NAK
        Can,         // the last answer began with CAN
        Dle,         // the last answer began with DLE
        NakOverflow, // every attempt of the command refused with NAK
        BccOverflow, // the data frame failed its block check RetryMax times
        Unexpected,  // the answer to ENQ or the frame was none that the unit may give
        NoStx,       // where a data frame belongs, a block without STX: not answered
        BccFailed,   // without STX framing, a frame that failed its check: not answered
        SendError,   // a block could not be sent
        CannotSend,  // the command did not go out: the line was not free; refusal says why
        Failed,      // a run-time error ended the step; reason is its description
        Aborted,     // the port closed under the step; reason says why
        Lost,        // the device went away under the step; reason names it and the cause
    };

    // Why a command did not go out (CannotSend).
    enum class Refusal {
        None,
        UnitSending,      // a block of the unit's own was being gathered
        ExchangeUnderWay, // another exchange with the unit was running
    };

    // StatusText as a value. It holds the text of an outcome (with the reason
    // or refusal that the outcome's text is made of), or the meaning of a
    // response code that replaced it, or nothing (a command transaction has
    // just begun).
    struct Status {
        enum class Holds { Nothing, Outcome, Meaning };
        Holds holds = Holds::Nothing;
        Outcome outcome = Outcome::Ok;                   // Holds::Outcome
        Refusal refusal = Refusal::None;                 // ... CannotSend
        QString reason;                                  // ... Failed, Aborted, Lost: the reason is the text
        ResponseMeaning meaning = ResponseMeaning::None; // Holds::Meaning

        static Status ofMeaning(ResponseMeaning meaning)
        {
            Status status;
            status.holds = Holds::Meaning;
            status.meaning = meaning;
            return status;
        }
        bool operator==(const Status &other) const
        {
            return holds == other.holds && outcome == other.outcome && refusal == other.refusal
                   && reason == other.reason && meaning == other.meaning;
        }
        bool operator!=(const Status &other) const { return !(*this == other); }
    };

    Step step = Step::None;
    // Command and DataFrame: how the step ended. The receive handler's own
    // steps (Unit*) change no outcome: they carry the one that the message
    // line shows again, of the command or data frame before them.
    Outcome outcome = Outcome::Ok;
    bool ok = false;           // ResponseOK as the step left it
    int attempts = 0;          // Command: attempts run; DataFrame: frames checked
    QByteArray answer;         // Command: the last answer; DataFrame: the last block checked; Unit*: the block
    QByteArray dataFrame;      // DataFrame that passed its check: the frame as it came
    ParsedFrame frame;         // ... and taken apart: code, data, fields, end, block check
    QByteArray responseCode;   // DataFrame that passed its check: the code after its STX
    QString reason;            // Failed, Aborted, Lost, SendError: why
    Refusal refusal = Refusal::None; // CannotSend: why
    Status status;             // StatusText as the step left it
    bool eotTaken = false;     // UnitEot: answered with ACK (the announced data had come)
    // Command that reads as a success: the unit's answer to EOT was none that
    // the protocol knows there (ACK, or ACK ENQ). The message line keeps the
    // protocol's reading ("Command and response OK"); a test runner does not.
    bool unknownEotAnswer = false;
};

// StatusText holding the text of a result's outcome.
inline ExchangeResult::Status StatusOf(const ExchangeResult &result)
{
    ExchangeResult::Status status;
    status.holds = ExchangeResult::Status::Holds::Outcome;
    status.outcome = result.outcome;
    status.refusal = result.refusal;
    status.reason = result.reason;
    return status;
}
