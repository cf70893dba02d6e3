#pragma once

// A command's exchange as a whole, as the port session followed it: the
// command transaction and, where the unit answered ACK ENQ, the road of the
// data it announced (the data frame, its check, the unit's EOT and the answer
// to it). The session publishes one when that road has ended or failed; the
// runner judges its steps by it.

#include "core/exchangeresult.h"
#include "core/outcomekind.h"

#include <QMetaType>
#include <QString>

struct CompletedExchange {
    OutcomeKind outcome = OutcomeKind::Ok;
    // How the road ended where the engine's results do not say it ("no EOT
    // within 1000 ms of the data frame"); the reason of a loss.
    QString note;
    // The command transaction's result; its step is None when no verdict came.
    ExchangeResult command;
    // The unit answered ACK ENQ, and the engine took the data up with ACK.
    bool announced = false;
    // The check of the announced data frame that passed; step None when none did.
    ExchangeResult dataFrame;
    // The result of the exchange's last verdict, whose message line the window
    // shows once the exchange is over; its step is None when none came.
    ExchangeResult lastVerdict;
};

Q_DECLARE_METATYPE(CompletedExchange)
