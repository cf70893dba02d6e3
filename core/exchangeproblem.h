#pragma once

// A failure that the engine met in the middle of an exchange, raised at that
// moment: the window shows it as its box there and then (a modal box, under
// which the exchange waits as it always did); a runner records it for its
// step. The texts are derived where it is shown.

#include <QMetaType>
#include <QString>

#include <exception>

struct ExchangeProblem {
    enum class Kind {
        Error,          // a run-time error ended a procedure; description is its own
        Failure,        // the frame check's failure (a frame too short for its BCC); description says it
        UnknownFailure, // something that is no error of this tool ended the receive handler
        SendOverflow,   // every attempt of a command refused with NAK; description is the status text
    };

    Kind kind = Kind::Error;
    QString description;
    // SendOverflow: the message line that stands under the notice.
    QString messageLine;

    static ExchangeProblem of(const std::exception &error)
    {
        // Errors of this tool carry their description as UTF-8.
        return {Kind::Error, QString::fromUtf8(error.what()), QString()};
    }
};

Q_DECLARE_METATYPE(ExchangeProblem)
