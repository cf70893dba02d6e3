#pragma once

// A failure that the engine met in the middle of an exchange, raised at that
// moment: the window shows it as its box there and then (a modal box, under
// which the exchange waits as it always did); a runner records it for its
// step. The texts are derived where it is shown.

#include "core/exchangeresult.h"

#include <QMetaType>
#include <QString>

#include <exception>

struct ExchangeProblem {
    enum class Kind {
        Error,          // a run-time error ended a procedure; description is its own
        Failure,        // the frame check's failure (a frame too short for its BCC); description says it
        UnknownFailure, // something that is no error of this tool ended the receive handler
        SendOverflow,   // every attempt of a command refused with NAK; result says how it stands
    };

    Kind kind = Kind::Error;
    QString description; // Error, Failure: what went wrong, as the error said it
    // SendOverflow: the command's result as it stands under the notice, whose
    // StatusText the notice shows and whose message line stands under it.
    ExchangeResult result;

    static ExchangeProblem of(const std::exception &error)
    {
        // Errors of this tool carry their description as UTF-8.
        return {Kind::Error, QString::fromUtf8(error.what()), ExchangeResult()};
    }
};

Q_DECLARE_METATYPE(ExchangeProblem)
