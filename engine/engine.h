#pragma once

// The transaction engine: the exchange of blocks with the unit over one serial
// control. Each engine holds its own framing settings and transaction state,
// so several engines (one per port) can live in one process.
//
// Runs on the thread of its serial control. Nested event passes are the
// design: Wait, ReceiveWait and the quiet wait of the receive handler run one
// pass of pending events per turn, so these members run INSIDE those waits:
// MSComm1_OnComm (for every event of the control, also nested in itself),
// ReceiveProcess (from MSComm1_OnComm), and whatever window handler the pass
// delivers (a second SendProcess is refused while one runs).

#include "core/exchangeproblem.h"
#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "engine/transactionstate.h"

#include <QByteArray>
#include <QObject>

#include <exception>

class Clock;
class EventPass;
class SerialControl;

class Engine : public QObject {
    Q_OBJECT
public:
    Engine(SerialControl &MSComm1, Clock &clock,
           EventPass &eventPass, const FramingSettings &framing = FramingSettings(),
           QObject *parent = nullptr);

    // The transaction state as it stands, for tests and benches that check
    // its fields. Nothing else reads it: the outcome of every step comes with
    // its verdict (LineEvent::result).
    const TransactionState &transactionState() const { return state; }
    // The quiet time that ends a received block.
    qint16 charWait() const { return state.CharWait; }

    // The framing of the frames that this engine checks and the characters of
    // its handshake. A change applies to the next block.
    const FramingSettings &framing() const { return m_framing; }
    void setFraming(const FramingSettings &framing) { m_framing = framing; }

    // Lets WaitTime ms pass with events handled.
    void Wait(qint16 WaitTime);
    // The next complete block within WaitTime ms, or empty.
    QByteArray ReceiveWait(qint16 WaitTime);
    // The latest step's outcome as the operator reads it: on success the
    // response code's meaning replaces StatusText. The message line is
    // rendered from the step's verdict, which carries ResponseOK and StatusText.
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

    // For bring-up: the block goes out exactly as it is, with its SD: line
    // and event, and no framing, BCC or handshake; whatever the unit answers
    // is the receive handler's, as any block of its own. Refused (false)
    // while an exchange runs or the port is closed.
    bool SendRawBlock(const QByteArray &block);

    // The most characters that one received block holds. A unit that never
    // stops sending gets its stream cut into blocks of this size, so memory
    // and the monitor stay bounded; no real answer comes near it.
    static constexpr qsizetype MaxBlockBytes = 64 * 1024;
    // The longest time that one received block is gathered. A unit that is
    // never quiet for CharWait gets its stream cut into blocks of this length,
    // so that the host answers and a command can go out between them. The
    // longest real answer, a data frame of three full tracks at 1200 baud,
    // takes about 2.5 s.
    static constexpr int MaxBlockMs = 5000;

    // The port is about to close (Port Close, a settings change, Exit, a lost
    // device): a running exchange ends at once. Its waits end, nothing more is
    // sent, and its outcome is a failure with this reason. Nothing when idle.
    void abortExchange(const QString &reason);
    // The port is about to close: a block being gathered is shown now, with
    // what waits in the input, so that what came before the close is shown
    // and traced before it. The gathering then ends without showing it again.
    void showGatheredBlock();
    // The port has opened: the guards of the exchange (Sending, DataExpected,
    // DataReceived, NakCount) start clear, so that the unit is answered again
    // even when an earlier exchange ended in an error.
    void portOpened();

signals:
    // Every block that gets its SD: or RD: line, and every verdict of a step,
    // as it happens (a direct signal: it may come from inside a wait). The
    // verdict that ends a step (Outcome::Finished) carries its typed result.
    void lineEvent(const LineEvent &event);
    // A failure met in the middle of an exchange, at that moment (a direct
    // signal: whoever shows it as a box holds the exchange up until it closes).
    void problem(const ExchangeProblem &problem);

protected:
    // Only the engine's procedures change it; tests that set up a field reach
    // it through a subclass (tests/support/engineundertest.h).
    TransactionState state;

    // The verdict that ends a step, with its result completed from the state
    // as the step left it.
    void finishStep(ExchangeResult result);

private:
    // How the send step judged the answer to its block.
    enum class Verdict {
        GoOn,       // in the accepted list, or not in the list while data is expected
        Refused,    // NAK, CAN, their CR forms, or no answer
        Unexpected, // not in the list while no data is expected
        Failed,     // a run-time error ended the step
        Aborted,    // the port closed or went away: the exchange ends
    };

    // What the blocks sent and received belong to, for as long as it lives.
    class PhaseScope {
    public:
        PhaseScope(Engine &engine, LineEvent::Phase phase) : m_engine(engine), m_saved(engine.m_phase)
        {
            m_engine.m_phase = phase;
        }
        ~PhaseScope() { m_engine.m_phase = m_saved; }
        PhaseScope(const PhaseScope &) = delete;
        PhaseScope &operator=(const PhaseScope &) = delete;

    private:
        Engine &m_engine;
        LineEvent::Phase m_saved;
    };

    // Marks a command transaction or data frame check as running for as long as
    // it lives, whichever way the procedure is left. When the outermost one
    // ends, an abort is over.
    class BusyScope {
    public:
        explicit BusyScope(Engine &engine) : m_engine(engine) { ++m_engine.m_busyDepth; }
        ~BusyScope()
        {
            if (--m_engine.m_busyDepth == 0)
                m_engine.becameIdle();
        }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        Engine &m_engine;
    };

    // One block out, the answer into ResponseData, and its verdict. Send wraps it.
    Verdict sendStep(const QByteArray &block);
    // Lets up to quietTime ms pass with events handled, and ends early when a
    // character waits in the input.
    void waitForQuiet(qint16 quietTime);
    // Sends a control character: its event first, then the line.
    void sendControl(const QByteArray &character);
    // The event of a block sent ("SD:") or received ("RD:").
    void showBlock(LineEvent::Kind kind, const QByteArray &block);
    // An event of the given kind with the phase, time and counts as they stand.
    LineEvent newEvent(LineEvent::Kind kind) const;
    // To every observer: the port session makes it the monitor's line and
    // the trace's record.
    void publish(const LineEvent &event);
    // The verdict of a step, as an event.
    void reportVerdict(LineEvent::Outcome outcome, int waitedMs = 0);
    // The outcome of a step that the port's closing or loss ended.
    ExchangeResult::Outcome abortOutcome() const;
    bool aborted() const { return !m_abortReason.isEmpty(); }
    void becameIdle();
    void clearGuards();
    // The block gathered so far becomes ReceiveData and gets its RD: event;
    // the gathering is over.
    void finishGathering();
    // The device went away: its verdict, and the exchange ends.
    void deviceLost();
    Verdict classifyAnswer(const QByteArray &answer) const;

    SerialControl &MSComm1;
    Clock &m_clock;
    EventPass &m_eventPass;
    FramingSettings m_framing;

    int m_busyDepth = 0;
    LineEvent::Phase m_phase = LineEvent::Phase::Idle;
    int m_attempt = 0; // of the running command transaction
    QString m_abortReason;         // set while an aborted exchange unwinds
    bool m_abortedByLoss = false;  // the device went away, rather than the port closed
    QString m_sendFailure;         // why the latest block could not be sent
    ExchangeResult m_lastResult;   // of the latest command or data frame, that the unit's own steps repeat
    ExchangeResult m_frameResult;  // left by ReceiveProcess for the receive handler's verdict
    bool m_clearGuardsWhenIdle = false;
    bool m_gathering = false; // the receive handler gathers a block in ReceiveBuffer
};
