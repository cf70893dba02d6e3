#include "engine/engine.h"

#include "engine/clock.h"
#include "core/frameparser.h"
#include "link/serialcontrol.h"

Engine::Engine(SerialControl &MSComm1, Clock &clock,
               EventPass &eventPass, const FramingSettings &framing, QObject *parent)
    : QObject(parent),
      MSComm1(MSComm1),
      m_clock(clock),
      m_eventPass(eventPass),
      m_framing(framing)
{
    // Direct: the control raises OnComm on this thread, also nested inside a wait.
    connect(&MSComm1, &SerialControl::OnComm, this, &Engine::MSComm1_OnComm);
}

bool Engine::isBusy() const
{
    return m_busyDepth > 0;
}

void Engine::abortExchange(const QString &reason)
{
    // The first reason wins: a port close that follows a loss does not overwrite the cause.
    if (isBusy() && !aborted())
        m_abortReason = reason;
}

void Engine::portOpened()
{
    // The port can open inside a wait of the old exchange, whose code still uses these guards when
    // the wait returns.
    if (isBusy())
        m_clearGuardsWhenIdle = true; // once the aborted exchange has unwound
    else
        clearGuards();
}

void Engine::becameIdle()
{
    m_abortReason.clear();
    m_abortedByLoss = false;
    if (m_clearGuardsWhenIdle) {
        m_clearGuardsWhenIdle = false;
        clearGuards();
    }
}

void Engine::clearGuards()
{
    state.Sending = false;
    state.DataExpected = false;
    state.DataReceived = false;
    state.NakCount = 0;
}

void Engine::deviceLost()
{
    // The loss as the control saw it; its record keeps the cause on the
    // monitor whatever the message line shows later.
    const PortLoss loss = MSComm1.EventLoss();
    LineEvent event = newEvent(LineEvent::Kind::Verdict);
    event.outcome = LineEvent::Outcome::PortLost;
    event.loss = loss;
    publish(event);
    if (isBusy() && !aborted())
        m_abortedByLoss = true;
    abortExchange(loss.description());
}

void Engine::sendControl(const QByteArray &character)
{
    if (aborted())
        return; // the port is closing: nothing more goes out
    showBlock(LineEvent::Kind::Sent, character);
    MSComm1.Output(character);
}

LineEvent Engine::newEvent(LineEvent::Kind kind) const
{
    LineEvent event;
    event.kind = kind;
    event.phase = m_phase;
    event.timeMs = m_clock.nowMs();
    // m_attempt keeps its last value after SendProcess returns, so events outside the Command
    // phase carry 0 instead of a stale count.
    event.attempt = m_phase == LineEvent::Phase::Command ? m_attempt : 0;
    event.retryMax = state.RetryMax;
    event.nakCount = state.NakCount;
    return event;
}

void Engine::publish(const LineEvent &event)
{
    emit lineEvent(event);
}

void Engine::showBlock(LineEvent::Kind kind, const QByteArray &block)
{
    LineEvent event = newEvent(kind);
    event.bytes = block;
    publish(event);
}

void Engine::reportVerdict(LineEvent::Outcome outcome, int waitedMs)
{
    LineEvent event = newEvent(LineEvent::Kind::Verdict);
    event.outcome = outcome;
    event.waitedMs = waitedMs;
    event.ok = state.ResponseOK;
    publish(event);
}

ExchangeResult::Outcome Engine::abortOutcome() const
{
    return m_abortedByLoss ? ExchangeResult::Outcome::Lost : ExchangeResult::Outcome::Aborted;
}

void Engine::finishStep(ExchangeResult result)
{
    result.ok = state.ResponseOK;
    result.status = state.StatusText;
    if (result.ok && result.step == ExchangeResult::Step::DataFrame) {
        result.responseCode = ResponseCode(state.ResponseData, m_framing);
        result.frame = ParseFrame(result.dataFrame, m_framing);
    }
    if (result.step == ExchangeResult::Step::Command || result.step == ExchangeResult::Step::DataFrame)
        m_lastResult = result;

    LineEvent event = newEvent(LineEvent::Kind::Verdict);
    event.outcome = LineEvent::Outcome::Finished;
    event.ok = result.ok;
    event.result = std::move(result);
    publish(event);
}
