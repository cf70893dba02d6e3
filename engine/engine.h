#pragma once

// The transaction engine: the exchange of blocks with the unit.

#include "transactionstate.h"

#include <QByteArray>
#include <QObject>

class Clock;
class EngineWindow;
class EventPass;
class MonitorLog;
class SerialControl;

class Engine : public QObject {
    Q_OBJECT
public:
    Engine(SerialControl &MSComm1, MonitorLog &monitor, EngineWindow &window, Clock &clock,
           EventPass &eventPass, QObject *parent = nullptr);

    TransactionState state;

    // Lets WaitTime ms pass with events handled.
    void Wait(qint16 WaitTime);
    // The next complete block within WaitTime ms, or empty.
    QByteArray ReceiveWait(qint16 WaitTime);
    // The latest step's outcome to the message line.
    void ResponseMessage();
    // Checks and answers the data frame in ResponseData.
    void ReceiveProcess();
    // The receive handler of the serial control's OnComm.
    void MSComm1_OnComm();
    // One block out and its answer in; true when the transaction may go on.
    bool Send(const QByteArray &Source);
    // The whole command transaction for one frame.
    void SendProcess(const QByteArray &Source);

    // True while a command transaction or a data frame check runs; a new
    // transaction is then refused.
    bool isBusy() const;
    // ... (implementation details are the engine's)
};
