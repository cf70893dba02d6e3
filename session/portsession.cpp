#include "session/portsession.h"

#include "core/frame.h"
#include "core/messageboxes.h"
#include "engine/clock.h"
#include "engine/qteventpass.h"
#include "link/commport.h"
#include "link/portmapholder.h"
#include "link/serialcontrol.h"
#include "monitor/eventrecord.h"
#include "monitor/tracefile.h"
#include "session/traceexport.h"

#include <QTime>

#include <exception>

namespace {

// Null when the caller gave a clock, so that m_ownClock stays empty and m_clock is bound to the
// caller's.
std::unique_ptr<Clock> ownClockUnless(Clock *given)
{
    return given ? nullptr : std::make_unique<SteadyClock>();
}

} // namespace

PortSession::PortSession(SerialControl &MSComm1, MonitorPane &pane, WindowLines &lines, MessageBoxes &boxes,
                         Clock *clock, EventPass *eventPass, const ResorceSettings &settings, QObject *parent)
    : QObject(parent),
      MSComm1(MSComm1),
      m_lines(lines),
      m_boxes(boxes),
      m_ownClock(ownClockUnless(clock)),
      m_ownEventPass(eventPass ? nullptr : std::make_unique<QtEventPass>(clock ? *clock : *m_ownClock)),
      m_clock(clock ? *clock : *m_ownClock),
      m_eventPass(eventPass ? *eventPass : *m_ownEventPass),
      modResorce(settings),
      m_monitor(pane),
      m_engine(MSComm1, m_clock, m_eventPass, settings),
      m_presenter(m_engine, lines, boxes)
{
    // The engine's clock is monotonic; the times of day count from now.
    m_monitor.blockClock().setOrigin(m_clock.nowMs(), QTime::currentTime().msecsSinceStartOfDay());
    connect(&m_engine, &Engine::lineEvent, this, &PortSession::takeLineEvent);
    // The loss has a signal of its own: reading the kind of the latest OnComm
    // after the engine's handler (which may wait inside itself) could see a
    // later event, and report one loss twice.
    connect(&MSComm1, &SerialControl::DeviceLost, this, &PortSession::MSComm1_DeviceLost);
}

// Defaulted here because the unique_ptr members need the complete Clock and EventPass to delete
// them, and the class's header itself only forward-declares both.
PortSession::~PortSession() = default;

void PortSession::loadDefaults()
{
    modResorce = ResorceSettings();
    m_engine.setFraming(modResorce);
}

void PortSession::chosen(Setting setting)
{
    emit settingChosen(setting);
    try {
        if (MSComm1.PortOpen()) {
            closePort(QStringLiteral("Port closed for new settings"));
            openPort();
        }
    } catch (const std::exception &error) {
        ShowError(m_boxes, error);
    }
}

void PortSession::setBaudrate(qint16 baudrate)
{
    modResorce.CommSetting.Baudrate = baudrate;
    chosen(Setting::Baudrate);
}

void PortSession::setBitlength(quint8 bitlength)
{
    modResorce.CommSetting.Bitlength = bitlength;
    chosen(Setting::Bitlength);
}

void PortSession::setParity(quint8 parity)
{
    modResorce.CommSetting.Parity = parity;
    chosen(Setting::Parity);
}

void PortSession::setStopbit(quint8 stopbit)
{
    modResorce.CommSetting.Stopbit = stopbit;
    chosen(Setting::Stopbit);
}

void PortSession::setBccMode(quint8 mode)
{
    modResorce.BCCMode = mode;
    // The engine is given the framing separately from modResorce, from which the outgoing frames
    // are built. Setting it before chosen() makes both agree on the BCC mode by the time receivers
    // hear of it and the port reopens.
    m_engine.setFraming(modResorce);
    chosen(Setting::BccMode);
}

void PortSession::choosePort(qint16 port)
{
    modResorce.CommSetting.Port = port;
    chosen(Setting::Port);
    // chosen() reopens only a port that was already open, so this call is what opens a closed one.
    openPort();
}

bool PortSession::portOpen() const
{
    return MSComm1.PortOpen();
}

QString PortSession::openPort()
{
    const PortFailure failure = CommOpen(MSComm1, m_lines, modResorce);
    ShowPortFailure(failure, m_lines, m_boxes);
    if (MSComm1.PortOpen()) {
        m_engine.portOpened();
        // The counters tell what went over the line since it opened.
        m_counters.reset();
        emit countersChanged();
    }
    return failure.description;
}

void PortSession::closePort(const QString &reason)
{
    m_engine.abortExchange(reason);
    // What the unit sent before the close is shown and traced before it.
    m_engine.showGatheredBlock();
    ShowPortFailure(CommClose(MSComm1, m_lines), m_lines, m_boxes);
}

void PortSession::MSComm1_DeviceLost(const PortLoss &loss)
{
    CommLost(MSComm1, m_lines);
    ShowPortLoss(loss, m_lines, m_boxes);
    if (m_exchange.lost(loss.description()))
        emit exchangeCompleted(m_exchange.exchange());
    emit portLost(loss);
}

QByteArray PortSession::commandFrame(const CommandRequest &request) const
{
    return MakeSendData(CommandText(request, modResorce.DataSeparator), modResorce);
}

void PortSession::sendCommand(const CommandRequest &request)
{
    // Inside a wait of the exchange under way the engine refuses it, and
    // that exchange is still the one followed.
    const bool followed = !m_engine.isBusy();
    if (followed)
        m_exchange.begin();
    m_engine.SendProcess(commandFrame(request));
    if (followed && m_exchange.commandEnded())
        emit exchangeCompleted(m_exchange.exchange());
}

void PortSession::endExchangeRoad(int waitedMs)
{
    if (m_exchange.roadTimedOut(waitedMs))
        emit exchangeCompleted(m_exchange.exchange());
}

void PortSession::takeLineEvent(const LineEvent &event)
{
    // The one record of the event: the monitor shows it, the trace and its
    // file keep it, a receiver gets it.
    const TraceRecord record = RecordOfEvent(event, m_engine.framing(), m_monitor.blockClock());
    m_monitor.showTraceRecord(record);
    if (m_traceKept)
        m_trace.append(record);
    // The header at the first record: the settings the session's first block went out with.
    const bool headerWritten = !m_traceWriter || m_traceHeaderWritten || m_traceWriter->writeHeader(traceHeader());
    m_traceHeaderWritten = m_traceWriter != nullptr;
    if (m_traceWriter && (!headerWritten || !m_traceWriter->write(record)) && !m_traceFileFailed) {
        m_traceFileFailed = true; // once: the session goes on, the trace in memory keeps all
        m_boxes.showFailure(m_traceWriter->errorString());
    }
    emit recordMade(record);
    m_counters.count(event, m_engine.framing());
    emit countersChanged();
    emit lineEvent(event);
    if (m_exchange.onEvent(event))
        emit exchangeCompleted(m_exchange.exchange());
}

TraceHeader PortSession::traceHeader() const
{
    TraceHeader header = TraceHeader::current(LineOf(modResorce.CommSetting), modResorce.BCCMode);
    // The device as named, where the control knows the map of its Comm entries.
    if (const auto *ports = dynamic_cast<const PortMapHolder *>(&MSComm1))
        header.device = ports->portMap().device(modResorce.CommSetting.Port);
    return header;
}

bool PortSession::saveTrace(const QString &path, QString *error) const
{
    return SaveTrace(path, traceHeader(), m_trace.records(), error);
}
