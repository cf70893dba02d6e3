/*
 * Wires a simulated unit, a serial port, a monitor pane and the engine into one line that can be
 * opened, driven and watched. open() has to succeed before reopen(), which reuses the port map and
 * port number set there. Traffic leaves timestamps from the unit's transcript and from the pane,
 * and settle() compares the later of the two with the clock while it runs the event loop.
 */
#include "bench/linerig.h"

#include "core/catalogue.h"
#include "link/commport.h"
#include "bench/exchangetiming.h"
#include "core/frame.h"
#include "link/portmap.h"
#include "bench/processstats.h"
#include "link/serialcontrol.h"
#include "tests/support/monitorfeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Members are built in the order the header declares them, so the port, clock and event pass exist
// before the engine that takes them.
LineRig::LineRig(const UnitConfig &config)
    : unit(config), monitor(pane), eventPass(clock), engine(MSComm1, clock, eventPass), presenter(engine, window, reporter),
      m_characterNs(ExchangeTiming::characterTimeNs(config.lineSettings))
{
    // The listener runs on another thread, so it only stores into an atomic.
    FeedMonitor(engine, monitor);
    // Called on the unit's thread.
    unit.setTranscriptListener([this](const TranscriptEntry &) { m_lastTranscriptNs = ProcessStats::monotonicNs(); });
    // The window's handler of the control's other events: a lost device.
    QObject::connect(&MSComm1, &SerialControl::DeviceLost, &MSComm1, [this](const PortLoss &loss) {
        ++m_losses;
        CommLost(MSComm1, window);
        ShowPortLoss(loss, window, reporter);
    });
}

LineRig::~LineRig()
{
    // The port closes while the unit still runs. The listener goes next, because it writes to a
    // member that is destroyed before the unit.
    ShowPortFailure(CommClose(MSComm1, window), window, reporter);
    unit.setTranscriptListener({});
    unit.stop();
}

bool LineRig::open(QString *error)
{
    m_unitStartBeforeNs = ProcessStats::monotonicNs();
    if (!unit.start(error))
        return false;
    m_unitStartAfterNs = ProcessStats::monotonicNs();
    PortMap map;
    map.setDevice(1, unit.devicePath());
    MSComm1.setPortMap(map);
    settings.CommSetting.Port = 1;
    ShowPortFailure(CommOpen(MSComm1, window, settings), window, reporter);
    if (MSComm1.PortOpen())
        engine.portOpened(); // as the window does: the guards start clear
    if (!MSComm1.PortOpen()) {
        if (error)
            *error = QStringLiteral("Comm 1 did not open: ") + window.messageLine;
        return false;
    }
    return true;
}

bool LineRig::reopen(QString *error)
{
    if (!unit.reconnect(error))
        return false;
    ShowPortFailure(CommOpen(MSComm1, window, settings), window, reporter);
    if (MSComm1.PortOpen())
        engine.portOpened(); // as the window does: the guards start clear
    if (!MSComm1.PortOpen()) {
        if (error)
            *error = QStringLiteral("Comm 1 did not open again: ") + window.messageLine;
        return false;
    }
    return true;
}

QByteArray LineRig::frameFor(const QByteArray &entryText, const QString &parameter, const QString &writeData) const
{
    return MakeSendData(MakeCommand(entryText, parameter, writeData, settings.DataSeparator), settings);
}

void LineRig::setBccMode(quint8 mode)
{
    // frameFor() reads these settings directly, while the engine is handed them, so both must
    // change together. The unit's own mode is set separately.
    settings.BCCMode = mode;
    engine.setFraming(settings);
}

qint64 LineRig::lastActivityNs() const
{
    const qint64 transcript = m_lastTranscriptNs;
    return qMax(transcript, pane.lastInsertNs());
}

bool LineRig::settle(int quietMs, int timeoutMs)
{
    // Quiet counts from the last activity, not from this call: with quietMs 150 and the last
    // traffic 200 ms ago, it returns true at once.
    const qint64 quietNs = qint64(quietMs) * 1000000;
    return runEventsUntil([&] { return ProcessStats::monotonicNs() - lastActivityNs() >= quietNs; }, timeoutMs);
}

void LineRig::runEventsFor(int ms)
{
    const qint64 deadline = clock.nowMs() + ms;
    while (clock.nowMs() < deadline)
        eventPass.runOnePass(deadline);
}

bool LineRig::runEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    const qint64 deadline = clock.nowMs() + timeoutMs;
    // The condition is tested before the deadline, so one that is already true succeeds even with
    // a timeout of 0.
    while (!done()) {
        if (clock.nowMs() >= deadline)
            return false;
        // Short passes: done() may turn true without an event of its own.
        eventPass.runOnePass(qMin(deadline, clock.nowMs() + 5));
    }
    return true;
}
