#include "engine.h"

#include "clock.h"
#include "enginewindow.h"
#include "messagereporter.h"
#include "monitorlog.h"
#include "serialcontrol.h"

Engine::Engine(SerialControl &MSComm1, MonitorLog &monitor, EngineWindow &window, Clock &clock,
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

void Engine::sendControl(const QByteArray &character)
{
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
