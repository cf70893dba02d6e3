#include "engine.h"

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
    m_monitor.ShowMonitor(character, "SD:");
    MSComm1.Output(character);
}
