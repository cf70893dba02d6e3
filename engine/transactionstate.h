#pragma once

#include "core/exchangeresult.h"
#include "core/protocolsettings.h"

#include <QByteArray>
#include <QString>

// The whole state of the exchange with the unit. One instance, owned by the
// Engine, which the main window owns for its whole life.
struct TransactionState {
    // Outcome of the latest exchange step, as a value; its words are
    // rendered where it is shown, in the message line.
    ExchangeResult::Status StatusText;
    QByteArray ReceiveBuffer;    // the block being gathered
    QByteArray ReceiveData;      // the last complete block received
    QByteArray ResponseData;     // the block under evaluation
    qint16 CharWait = DefaultCharWait;
    quint8 RetryMax = DefaultRetryMax;
    quint8 NakCount = 0;
    bool ResponseOK = false;
    bool Sending = false;
    bool DataExpected = false;
    bool DataReceived = false;
};
