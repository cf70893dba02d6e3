#include "runner/stepexecutor.h"

#include "core/messagetexts.h"
#include "core/protocolsettings.h"
#include "engine/clock.h"
#include "engine/eventpass.h"
#include "runner/commandwaits.h"
#include "runner/divergencedetail.h"
#include "runner/unitrig.h"
#include "sim/faultqueue.h"
#include "sim/replayunit.h"
#include "sim/simulatedunit.h"

namespace {

CommandRequest requestFor(const SequenceStep &step)
{
    CommandRequest request;
    request.entry = step.entry;
    request.parameter = step.parameter;
    request.tracks = step.tracks;
    return request;
}

} // namespace

StepExecutor::StepExecutor(UnitRig &rig, const UnitTarget &target, const std::atomic_bool &cancelled,
                           LineEventHook lineEvent)
    : m_rig(rig),
      m_target(target),
      m_cancelled(cancelled),
      m_lineEventHook(std::move(lineEvent)),
      m_quiet(LineOf(rig.settings().CommSetting), rig.engine().charWait())
{
    PortSession &session = m_rig.session();
    // All direct: the session passes on the engine's events, its completed
    // exchanges and the loss of the control from inside the waits on this thread.
    connect(&session, &PortSession::lineEvent, this, &StepExecutor::onLineEvent);
    connect(&session, &PortSession::recordMade, this, [this](const TraceRecord &record) {
        if (m_inStep && record.direction != TraceRecord::Direction::Step)
            m_records.append(record);
    });
    connect(&session, &PortSession::exchangeCompleted, this, [this](const CompletedExchange &exchange) {
        if (m_inStep)
            m_exchange = exchange;
    });
    connect(&session, &PortSession::portLost, this, [this] {
        // The session has shown the port closed and reported the loss, as the window does.
        m_lost = true;
        m_lostMessageLine = m_rig.window().messageLine();
    });
}

void StepExecutor::quietFromNow()
{
    m_quiet.opened(m_rig.clock().nowMs());
}

void StepExecutor::waitForQuiet(qint64 pauseMs)
{
    WaitForLineQuiet(m_quiet, m_rig.clock(), m_rig.pass(), pauseMs, [this] { return m_cancelled || m_lost; });
}

void StepExecutor::interrupt()
{
    if (m_inStep)
        m_stepInterrupted = true;
}

void StepExecutor::onLineEvent(const LineEvent &event)
{
    if (m_lineEventHook)
        m_lineEventHook(event);
    m_quiet.onEvent(event);
    if (m_inStep)
        m_watch.onEvent(event);
}

void StepExecutor::armFaults(const SequenceStep &step, QStringList *problems)
{
    if (!m_target.simulated && !m_target.faults)
        return;
    for (const StepFault &fault : step.faults) {
        if (!fault.unit.isEmpty() && fault.unit != m_target.name)
            continue;
        QString reason;
        const bool armed = m_target.simulated ? m_target.simulated->armFault(fault.fault, &reason)
                                              : m_target.faults->arm(fault.fault, m_target.bccMode, &reason);
        if (!armed)
            *problems << QStringLiteral("the simulated unit took no fault: ") + reason;
    }
}

void StepExecutor::clearFaults()
{
    if (m_target.simulated)
        m_target.simulated->clearFaults();
    else if (m_target.faults)
        m_target.faults->clear();
}

StepRecord StepExecutor::attempt(const SequenceStep &step, bool withFaults)
{
    PortSession &session = m_rig.session();
    Engine &engine = m_rig.engine();
    Clock &clock = m_rig.clock();
    const ResorceSettings &settings = m_rig.settings();
    // Each step starts from a clean exchange, as a port that has just opened
    // does: what an earlier step left (data still expected after a CAN, a
    // NAK count) must not judge this one.
    engine.portOpened();

    StepRecord record;
    record.started = QDateTime::currentDateTime();
    QStringList armProblems;
    if (withFaults)
        armFaults(step, &armProblems);
    m_rig.boxes().takeBoxes();
    m_watch.begin();
    m_records.clear();
    m_exchange.reset();
    m_inStep = true;
    m_stepInterrupted = false;
    m_stepTimedOut = false;
    // The step's time limit ends its exchange where it stands, as Ctrl+C does,
    // but leaves the port open for the steps after it.
    if (step.timeoutMs > 0) {
        m_rig.limit().arm(clock.nowNs() + qint64(step.timeoutMs) * Clock::NsPerMs, [this, &engine] {
            m_stepTimedOut = true;
            engine.abortExchange(QStringLiteral("Timed out"));
        });
    }
    record.ran = true;
    record.startMs = clock.nowMs();

    if (step.writesTracks)
        m_written = WrittenTracks{step.tracks, QString()};
    session.sendCommand(requestFor(step));

    WaitForExchangeRoad(
        session, clock, m_rig.pass(), [this] { return m_exchange || m_cancelled || m_stepTimedOut; },
        [this] { return m_watch.lastEventMs(); });
    m_rig.limit().disarm();
    m_inStep = false;
    // Only a whole road, its EOT taken, leaves the line as the protocol foresees.
    m_quiet.exchangeEnded(m_exchange && m_exchange->outcome == OutcomeKind::Ok && !m_stepTimedOut
                          && !m_stepInterrupted && !m_cancelled);
    record.durationMs = clock.nowMs() - record.startMs;
    if (!step.faults.isEmpty())
        clearFaults(); // a fault that did not strike stays with its step
    // The runner reads its line events, never the simulated unit's
    // transcript, which would otherwise keep every block of a long run.
    if (m_target.simulated && m_target.dropTranscript)
        m_target.simulated->clearTranscript();

    const CompletedExchange exchange = m_exchange.value_or(CompletedExchange());
    record.records = m_records;
    m_records.clear();
    record.boxes = m_rig.boxes().takeBoxes();
    record.outcome = m_stepTimedOut ? OutcomeKind::Timeout : exchange.outcome;
    record.note = m_stepTimedOut ? QStringLiteral("the step's time limit of %1 ms ran out").arg(step.timeoutMs)
                                 : exchange.note;
    // A step cut by its time limit shows no verdict that the cut left behind
    // (the command's "Command and response OK" before the data that never came).
    record.messageLine = m_stepTimedOut                        ? QString()
                         : exchange.outcome == OutcomeKind::Lost ? m_lostMessageLine
                                                                 : MessageTexts::messageLine(exchange.lastVerdict);

    StepEnd end;
    end.outcome = record.outcome;
    end.hasFrame = !exchange.dataFrame.dataFrame.isEmpty();
    end.frame = exchange.dataFrame.frame;
    if (end.hasFrame) {
        record.responseCode = end.frame.code;
        record.responseData = end.frame.data;
    }

    if (m_stepInterrupted || (m_cancelled && !m_exchange)) {
        record.status = StepRecord::Status::Skipped;
        record.problems << QStringLiteral("interrupted");
    } else {
        record.problems = armProblems
                          + judgeStep(step.expect, step.refused, end, settings.DataSeparator, m_written,
                                      &record.missed);
        // Against a replay, the host's blocks must be the recording's; the first
        // step that leaves it fails, whatever the replay answered.
        if (m_target.replay && !m_divergenceReported) {
            if (const std::optional<ReplayDivergence> divergence = m_target.replay->divergence()) {
                m_divergenceReported = true;
                // The two blocks under one another, and the first byte apart
                // where the recording has a block of the host's there too.
                QStringList detail{QStringLiteral("the host left the recording: ") + divergence->describe()};
                if (!divergence->recordedFromUnit)
                    detail += divergenceDetail(divergence->received, divergence->recorded, m_rig.settings());
                record.problems = detail + record.problems;
            }
        }
        record.status = record.problems.isEmpty() ? StepRecord::Status::Passed : StepRecord::Status::Failed;
    }
    return record;
}
