#include "python/unitworker.h"

#include "core/messagetexts.h"
#include "core/protocolsettings.h"
#include "core/responsecodes.h"
#include "link/portmap.h"
#include "link/deviceserialcontrol.h"
#include "runner/commandwaits.h"

namespace {

// The records kept between calls while no announcement is under way.
constexpr int IdleRecordsMax = 64;

PortMap portMapFor(const QString &device)
{
    PortMap map;
    map.setDevice(1, device); // the session's port is Comm 1
    return map;
}

} // namespace

UnitWorker::UnitWorker(const QString &device, const ResorceSettings &settings)
    : m_control(std::make_unique<DeviceSerialControl>(portMapFor(device))),
      m_pass(m_clock),
      m_session(*m_control, m_window, m_window, m_boxes, &m_clock, &m_pass, settings),
      m_quiet(LineOf(settings.CommSetting), m_session.engine().charWait())
{
    connect(&m_session, &PortSession::recordMade, this, &UnitWorker::onRecord);
    connect(&m_session, &PortSession::lineEvent, this, &UnitWorker::onLineEvent);
    connect(&m_session, &PortSession::portLost, this, &UnitWorker::onDeviceLost);
    connect(&m_session, &PortSession::exchangeCompleted, this, [this](const CompletedExchange &exchange) {
        if (m_inCall)
            m_exchange = exchange;
    });
}

UnitWorker::~UnitWorker()
{
    close(QStringLiteral("Port closed"));
    setTrace(QString(), false, nullptr);
}

QString UnitWorker::open()
{
    const QString error = m_session.openPort();
    m_lastBlockMs = m_clock.nowMs(); // a unit may take a moment to notice its host
    m_quiet.opened(m_lastBlockMs);
    if (!m_session.portOpen())
        return error.isEmpty() ? QStringLiteral("the port did not open") : error;
    return QString();
}

void UnitWorker::close(const QString &reason)
{
    m_interrupted = m_inCall;
    if (m_session.portOpen())
        m_session.closePort(reason);
}

void UnitWorker::interrupt(const QString &reason)
{
    if (!m_inCall)
        return;
    m_interrupted = true;
    m_session.engine().abortExchange(reason);
}

void UnitWorker::beginCall()
{
    waitForQuiet();
    // Each call starts from a clean exchange, as a port that has just
    // opened does: what an earlier call left must not judge this one.
    m_session.engine().portOpened();
    m_boxes.takeBoxes();
    m_records.clear();
    m_exchange.reset();
    m_interrupted = false;
    m_inCall = true;
    m_lastEventMs = m_clock.nowMs();
    m_callStartNs = m_clock.nowNs();
}

CommandReply UnitWorker::endCall(const CompletedExchange *exchange)
{
    m_inCall = false;
    const qint64 elapsedNs = m_clock.nowNs() - m_callStartNs;
    const CompletedExchange none; // a raw block's call: no verdict, no frame
    const CompletedExchange &ended = exchange ? *exchange : none;
    CommandReply reply =
        takeReply(ended.dataFrame, messageLineAfter(ended.lastVerdict, ended.outcome == OutcomeKind::Lost));
    reply.elapsedNs = elapsedNs;
    reply.outcome = ended.outcome;
    reply.note = ended.note;
    reply.attempts = ended.command.attempts;
    return reply;
}

CommandReply UnitWorker::takeReply(const ExchangeResult &frameCheck, const QString &messageLine)
{
    CommandReply reply;
    reply.messageLine = messageLine;
    reply.boxes = m_boxes.takeBoxes();
    reply.records = std::exchange(m_records, QList<TraceRecord>());
    if (frameCheck.step == ExchangeResult::Step::DataFrame && frameCheck.ok) {
        const ParsedFrame &frame = frameCheck.frame;
        reply.hasFrame = true;
        reply.responseCode = frame.code;
        reply.meaning = ResponseCodeText(frame.code);
        reply.data = frame.data;
        reply.tracks = frame.fields(m_session.settings().DataSeparator);
    }
    return reply;
}

QString UnitWorker::messageLineAfter(const ExchangeResult &verdict, bool lost) const
{
    // After a loss the window shows the loss; a verdict that leaves the line
    // alone (a run-time error, no verdict at all) keeps what the window shows.
    const QString line = lost ? QString() : MessageTexts::messageLine(verdict);
    return line.isEmpty() ? m_window.messageLine() : line;
}

CommandReply UnitWorker::command(const CommandRequest &request)
{
    beginCall();
    m_session.sendCommand(request);
    WaitForExchangeRoad(
        m_session, m_clock, m_pass, [this] { return m_exchange || m_interrupted; }, [this] { return m_lastEventMs; });
    // Only a whole road, its EOT taken, leaves the line as the protocol foresees.
    m_quiet.exchangeEnded(m_exchange && m_exchange->outcome == OutcomeKind::Ok && !m_interrupted);
    if (!m_exchange) {
        // Interrupted on the road: the exchange ends where it stood.
        CompletedExchange cut;
        cut.outcome = OutcomeKind::Unexpected;
        cut.note = QStringLiteral("interrupted");
        m_exchange = cut;
    }
    const CompletedExchange exchange = *std::exchange(m_exchange, std::nullopt);
    return endCall(&exchange);
}

CommandReply UnitWorker::raw(const QByteArray &block, bool *sent)
{
    beginCall();
    *sent = m_session.engine().SendRawBlock(block);
    // Whatever the unit answers is the receive handler's: the call gathers
    // it until the line is quiet, waiting ResponseWait for a first answer.
    const qint64 sentMs = m_clock.nowMs();
    const qint64 firstWaitMs = m_session.settings().ResponseWait;
    const qint64 quietMs = m_session.engine().charWait() + LineQuiet::GapMarginMs;
    while (*sent && !m_interrupted && m_session.portOpen()) {
        const qint64 deadline = m_lastBlockMs > sentMs ? m_lastBlockMs + quietMs : sentMs + firstWaitMs;
        if (m_clock.nowMs() >= deadline && !m_session.engine().isBusy())
            break;
        m_pass.runOnePass(qMax(deadline, m_clock.nowMs() + 1));
    }
    // What a raw block began is no road the protocol foresees: the full quiet follows.
    m_quiet.exchangeEnded(false);
    CommandReply reply = endCall(nullptr);
    if (!m_lost.isEmpty() && !m_session.portOpen())
        reply.outcome = OutcomeKind::Lost;
    else if (!*sent)
        reply.outcome = OutcomeKind::CannotSend;
    return reply;
}

void UnitWorker::waitForQuiet()
{
    WaitForLineQuiet(m_quiet, m_clock, m_pass, 0, [this] { return !m_session.portOpen(); });
    // An exchange that the unit began on its own ends first.
    const qint64 latest = m_clock.nowMs() + QuietWaitMaxMs;
    while (m_session.portOpen() && m_session.engine().isBusy() && m_clock.nowMs() < latest)
        m_pass.runOnePass(m_clock.nowMs() + LineQuiet::GapMarginMs);
}

bool UnitWorker::setTrace(const QString &path, bool overwrite, QString *error)
{
    if (m_trace) {
        m_session.setTraceWriter(nullptr);
        m_trace->close();
        m_trace.reset();
    }
    if (path.isEmpty())
        return true;
    auto trace = std::make_unique<TraceFileWriter>();
    if (!trace->open(path, overwrite ? OutputStream::Existing::Overwrite : OutputStream::Existing::Refuse)) {
        if (error)
            *error = trace->errorString();
        return false;
    }
    m_trace = std::move(trace);
    m_session.setTraceWriter(m_trace.get());
    return true;
}

QString UnitWorker::traceError() const
{
    return m_trace ? m_trace->errorString() : QString();
}

void UnitWorker::onRecord(const TraceRecord &record)
{
    if (record.direction != TraceRecord::Direction::Verdict)
        m_lastBlockMs = record.timeMs;
    m_records.append(record);
    if (!m_inCall && m_records.size() > IdleRecordsMax)
        m_records.removeFirst();
}

void UnitWorker::onLineEvent(const LineEvent &event)
{
    m_quiet.onEvent(event);
    if (m_inCall)
        m_lastEventMs = event.timeMs;
    else
        onIdleEvent(event);
}

void UnitWorker::onIdleEvent(const LineEvent &event)
{
    using Step = ExchangeResult::Step;
    if (event.kind != LineEvent::Kind::Verdict || event.outcome != LineEvent::Outcome::Finished)
        return;
    if (event.result.step == Step::UnitEnq) {
        // The unit announces data: its road starts with this ENQ and our ACK.
        while (m_records.size() > 3)
            m_records.removeFirst();
        return;
    }
    if (event.result.step != Step::DataFrame)
        return;
    CommandReply reply = takeReply(event.result, messageLineAfter(event.result, false));
    reply.outcome = outcomeOf(event.result.outcome);
    reply.attempts = event.result.attempts;
    if (m_announced)
        m_announced(reply);
}

void UnitWorker::onDeviceLost(const PortLoss &loss)
{
    m_lost = QStringLiteral("the unit was lost: ") + loss.deviceAndCause();
    if (m_lossSink)
        m_lossSink(m_lost);
}
