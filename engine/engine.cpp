#include "engine.h"

#include "clock.h"
#include "windowlines.h"
#include "messagereporter.h"
#include "monitorlog.h"
#include "serialcontrol.h"

Engine::Engine(SerialControl &MSComm1, MonitorLog &monitor, WindowLines &window, Clock &clock,
               EventPass &eventPass, const FramingSettings &framing, QObject *parent)
    : QObject(parent),
      MSComm1(MSComm1),
      m_monitor(monitor),
      m_window(window),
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
    if (isBusy() && !aborted())
        m_abortReason = reason;
}

void Engine::portOpened()
{
    if (isBusy())
        m_clearGuardsWhenIdle = true; // once the aborted exchange has unwound
    else
        clearGuards();
}

void Engine::becameIdle()
{
    m_abortReason.clear();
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
    // "Lost DEVICE: reason" from the control; the note keeps the cause on the
    // monitor whatever the message line shows later.
    QString description = MSComm1.EventDescription();
    if (description.startsWith(QLatin1String("Lost ")))
        description.remove(0, 5);
    m_monitor.ShowMonitor("Port lost: " + description.toUtf8(), QByteArray());
    abortExchange(MSComm1.EventDescription());
}

void Engine::sendControl(const QByteArray &character)
{
    if (aborted())
        return; // the port is closing: nothing more goes out
    showBlock(LineEvent::Kind::Sent, character);
    MSComm1.Output(character);
}

void Engine::showBlock(LineEvent::Kind kind, const QByteArray &block)
{
    LineEvent event;
    event.kind = kind;
    event.phase = m_phase;
    event.timeMs = m_clock.nowMs();
    event.bytes = block;
    event.attempt = m_phase == LineEvent::Phase::Command ? m_attempt : 0;
    event.retryMax = state.RetryMax;
    event.nakCount = state.NakCount;
    // The monitor writes the block's SD: or RD: line from the event itself.
    m_monitor.showLineEvent(event, m_framing);
    emit lineEvent(event);
}

void Engine::reportVerdict(LineEvent::Outcome outcome, const QString &text, int waitedMs)
{
    LineEvent event;
    event.kind = LineEvent::Kind::Verdict;
    event.phase = m_phase;
    event.outcome = outcome;
    event.timeMs = m_clock.nowMs();
    event.text = text;
    event.attempt = m_phase == LineEvent::Phase::Command ? m_attempt : 0;
    event.retryMax = state.RetryMax;
    event.nakCount = state.NakCount;
    event.waitedMs = waitedMs;
    event.ok = state.ResponseOK;
    m_monitor.showLineEvent(event, m_framing);
    emit lineEvent(event);
}

void Engine::setMessageLine(const QString &text)
{
    m_messageLine = text;
    m_window.setMessageLine(text);
}
