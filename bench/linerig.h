#pragma once

// The tool's side of a real line, as the main window puts it together: the
// serial control over QSerialPort on a pseudo-terminal whose far side is the
// simulated unit, the monitor log over an in-memory pane, and the engine on the
// steady clock and Qt's event loop. The window's services are recorded.

#include "session/exchangepresenter.h"
#include "bench/benchreporter.h"
#include "bench/benchwindow.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "monitor/monitorlog.h"
#include "engine/qteventpass.h"
#include "link/qtserialcontrol.h"
#include "sim/simulatedunit.h"
#include "bench/timedpane.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

class LineRig {
public:
    explicit LineRig(const UnitConfig &config = UnitConfig());
    ~LineRig();

    // Starts the unit and opens Comm 1 on it with the tool's defaults.
    bool open(QString *error);
    // After the line was hung up: the unit back on its device, the port open again.
    bool reopen(QString *error);

    // The command text and frame of a catalogue entry, as Send Command builds
    // them with the rig's settings.
    QByteArray frameFor(const QByteArray &entryText, const QString &parameter = QString(),
                        const QString &writeData = QString()) const;
    // The tool's BCC mode, for the frames it builds and checks.
    void setBccMode(quint8 mode);

    // The unit's transcript times are CLOCK_MONOTONIC since the unit started;
    // the start is known to lie between these two readings taken around
    // start() (and reconnects do not move it).
    qint64 unitStartAfterNs() const { return m_unitStartAfterNs; }
    qint64 unitStartBeforeNs() const { return m_unitStartBeforeNs; }
    // A transcript time as CLOCK_MONOTONIC nanoseconds (the later bound of the start).
    qint64 unitTimeNs(qint64 timeUs) const { return m_unitStartAfterNs + timeUs * 1000; }

    // One character on the line at the unit's settings, in nanoseconds:
    // start bit, data bits, parity bit and stop bits at the baud rate.
    qint64 characterNs() const { return m_characterNs; }

    // CLOCK_MONOTONIC of the latest sign of traffic: a monitor line or a
    // transcript entry.
    qint64 lastActivityNs() const;
    // Runs the event loop until nothing has happened on the line or the
    // monitor for quietMs, or timeoutMs passed; true when it went quiet.
    bool settle(int quietMs, int timeoutMs);

    // Device losses that the serial control reported (each handled as the
    // main window does: CommLost).
    int losses() const { return m_losses; }

    // Runs the event loop for ms milliseconds.
    void runEventsFor(int ms);
    // Runs the event loop until done() is true or timeoutMs passed; true when done.
    bool runEventsUntil(const std::function<bool()> &done, int timeoutMs);

    ResorceSettings settings; // the tool's: the defaults
    BenchReporter reporter;
    SimulatedUnit unit;
    QtSerialControl MSComm1;
    TimedPane pane;
    MonitorLog monitor;
    BenchWindow window;
    SteadyClock clock;
    QtEventPass eventPass;
    Engine engine;
    ExchangePresenter presenter; // the lines and boxes, as the window shows them

private:
    qint64 m_unitStartBeforeNs = 0;
    qint64 m_unitStartAfterNs = 0;
    qint64 m_characterNs = 0;
    int m_losses = 0;
    std::atomic<qint64> m_lastTranscriptNs{0};
};
