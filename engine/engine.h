#pragma once

// The transaction engine: the exchange of blocks with the unit.

#include "transactionstate.h"

#include <QByteArray>
#include <QObject>

#include <exception>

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

private:
    // How Send judged the answer to its block.
    enum class Verdict {
        GoOn,       // in the accepted list, or not in the list while data is expected
        Refused,    // NAK, CAN, their CR forms, or no answer
        Unexpected, // not in the list while no data is expected
        Failed,     // a run-time error ended Send
    };

    // Marks a command transaction or data frame check as running for as long as
    // it lives, whichever way the procedure is left.
    class BusyScope {
    public:
        explicit BusyScope(Engine &engine) : m_engine(engine) { ++m_engine.m_busyDepth; }
        ~BusyScope() { --m_engine.m_busyDepth; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        Engine &m_engine;
    };

    // Lets up to quietTime ms pass with events handled, and ends early when a
    // character waits in the input.
    void waitForQuiet(qint16 quietTime);
    // Sends a control character: the monitor line first, then the line.
    void sendControl(const QByteArray &character);
    Verdict classifyAnswer(const QByteArray &answer) const;
    // The common failure box with the error's description.
    static void reportError(const std::exception &error);

    SerialControl &MSComm1;
    MonitorLog &m_monitor;
    EngineWindow &m_window;
    Clock &m_clock;
    EventPass &m_eventPass;

    int m_busyDepth = 0;
    Verdict m_sendVerdict = Verdict::GoOn; // of the latest Send
};
