#include "runner/unitsession.h"

#include "core/frame.h"
#include "engine/clock.h"
#include "engine/eventpass.h"
#include "engine/qteventpass.h"
#include "link/portmap.h"
#include "link/deviceserialcontrol.h"
#include "sim/faultqueue.h"
#include "sim/replayunit.h"
#include "sim/simulatedunit.h"
#include "runner/reportspill.h"
#include "runner/stepjudge.h"
#include "runner/stepdetail.h"
#include "runner/stepmarkers.h"
#include "runner/tracewriter.h"

namespace {

// Quiet on the line between two commands, beyond CharWait, so that the unit
// sees each block on its own.
constexpr qint64 GapMarginMs = 20;
// The longest a step waits for a unit that keeps sending to fall quiet.
constexpr qint64 QuietWaitMaxMs = 5000;

ResorceSettings settingsFor(const UnitTarget &target)
{
    ResorceSettings settings;
    settings.CommSetting = target.line;
    settings.CommSetting.Port = 1; // the port map puts the unit's device behind Comm 1
    settings.BCCMode = target.bccMode;
    return settings;
}

PortMap portMapFor(const UnitTarget &target)
{
    PortMap map;
    map.setDevice(1, target.device);
    return map;
}

} // namespace

UnitSession::UnitSession(int unitIndex, const UnitTarget &target, const QList<SequenceNode> &steps,
                         UnitRecord &record, const std::atomic_bool &cancelled, TraceWriter *trace,
                         const UnitSessionHooks &hooks, const UnitSessionLine &line)
    : m_unitIndex(unitIndex),
      m_target(target),
      m_steps(steps),
      m_stepCount(stepCount(steps)),
      m_record(record),
      m_cancelled(cancelled),
      m_trace(trace),
      m_hooks(hooks),
      m_ownControl(line.control ? nullptr : std::make_unique<DeviceSerialControl>(portMapFor(target))),
      m_ownClock(line.clock ? nullptr : std::make_unique<SteadyClock>()),
      m_ownPass(line.eventPass ? nullptr : std::make_unique<QtEventPass>(line.clock ? *line.clock : *m_ownClock)),
      m_limit(line.clock ? *line.clock : *m_ownClock, line.eventPass ? *line.eventPass : *m_ownPass),
      m_session(line.control ? *line.control : *m_ownControl, m_window, m_window, &m_limit.clock(), &m_limit,
                settingsFor(target)),
      m_settings(m_session.settings()),
      m_engine(m_session.engine()),
      m_clock(m_session.clock()),
      m_pass(m_session.eventPass()),
      m_watch(m_settings)
{
    // All direct: the session passes on the engine's events, and the loss of
    // the control, from inside the waits on this thread.
    if (m_trace)
        connect(&m_session, &PortSession::recordMade, this,
                [this](const TraceRecord &record) { m_trace->write(record); });
    connect(&m_session, &PortSession::lineEvent, this, &UnitSession::onLineEvent);
    connect(&m_session, &PortSession::portLost, this, &UnitSession::onDeviceLost);
}

UnitSession::~UnitSession()
{
    m_session.closePort(QStringLiteral("Run ended"));
}

void UnitSession::run()
{
    m_record.name = m_target.name;
    m_record.device = m_target.device;
    m_record.framing = m_settings;
    m_record.started = QDateTime::currentDateTime();
    if (m_record.spill)
        m_record.spill->setFraming(m_settings);

    if (!m_cancelled) {
        const QString openError = m_session.openPort();
        if (!m_session.portOpen()) {
            m_record.openError = openError;
            m_stopReason = QStringLiteral("the port did not open: ") + m_record.openError;
            StepRecord open;
            open.kind = StepRecord::Kind::OpenError;
            open.status = StepRecord::Status::Failed;
            open.title = QStringLiteral("port open");
            open.problems << m_record.openError;
            open.started = QDateTime::currentDateTime();
            finishStep(open);
        }
        // The first command keeps the gap from the opening too: a unit may
        // take a moment to notice its host.
        m_lastBlockMs = m_clock.nowMs();
    }
    StepCursor cursor(m_steps);
    while (!cursor.atEnd()) {
        if (m_cancelled)
            m_stopReason = QStringLiteral("interrupted");
        if (!m_stopReason.isEmpty()) {
            recordLoss();
            recordNotRun(cursor, m_stopReason);
            break;
        }
        if (runStep(cursor))
            cursor.next();
    }
    recordLoss();
    m_record.interrupted = m_cancelled;
    m_session.closePort(QStringLiteral("Run ended"));
    m_record.durationMs = m_clock.nowMs();
}

void UnitSession::interrupt()
{
    if (m_inStep)
        m_stepInterrupted = true;
    // The running exchange ends at once and sends nothing more.
    m_session.closePort(QStringLiteral("Interrupted"));
}

void UnitSession::recordNotRun(const StepCursor &cursor, const QString &reason)
{
    StepRecord rest;
    rest.kind = StepRecord::Kind::NotRun;
    // Steps left unrun fail the run; where nothing else failed (a loss that
    // its step expected), they are the failure that the reports must show.
    rest.status = !m_cancelled && m_record.failedSteps == 0 ? StepRecord::Status::Failed : StepRecord::Status::Skipped;
    rest.title = cursor.title();
    rest.ordinal = cursor.ordinal();
    rest.count = m_stepCount - cursor.ordinal() + 1;
    rest.problems << QStringLiteral("%1 not run, %2").arg(rest.count).arg(reason);
    rest.started = QDateTime::currentDateTime();
    rest.startMs = m_clock.nowMs();
    finishStep(rest);
}

void UnitSession::recordLoss()
{
    if (m_record.lost.isEmpty() || m_lossRecorded)
        return;
    m_lossRecorded = true;
    StepRecord loss;
    loss.kind = StepRecord::Kind::Lost;
    loss.status = StepRecord::Status::Failed;
    loss.title = QStringLiteral("unit lost");
    loss.problems << QStringLiteral("the unit was lost: ") + m_record.lost;
    loss.messageLine = m_lostMessageLine;
    loss.started = QDateTime::currentDateTime();
    loss.startMs = m_clock.nowMs();
    finishStep(loss);
}

void UnitSession::waitForQuiet(qint64 pauseMs)
{
    const qint64 now = m_clock.nowMs();
    const qint64 pauseEnd = now + pauseMs;
    // A unit that never falls quiet does not hold the run up for ever.
    const qint64 latest = pauseEnd + QuietWaitMaxMs;
    while (!m_cancelled && m_stopReason.isEmpty()) {
        qint64 startAt = pauseEnd;
        if (m_lastBlockMs >= 0)
            startAt = qMax(startAt, m_lastBlockMs + m_engine.charWait() + GapMarginMs);
        startAt = qMin(startAt, latest);
        if (m_clock.nowMs() >= startAt)
            return;
        waitUntil(startAt);
    }
}

void UnitSession::waitUntil(qint64 deadlineMs)
{
    while (!m_cancelled && m_clock.nowMs() < deadlineMs)
        m_pass.runOnePass(deadlineMs);
}

void UnitSession::onLineEvent(const LineEvent &event)
{
    if (m_hooks.lineEvent)
        m_hooks.lineEvent(event);
    if (event.kind != LineEvent::Kind::Verdict)
        m_lastBlockMs = event.timeMs;
    if (m_inStep)
        m_watch.onEvent(event);
}

void UnitSession::onDeviceLost(const QString &description)
{
    // The session has shown the port closed and reported the loss, as the window does.
    m_record.lost = description;
    m_lostMessageLine = m_window.messageLine();
    m_stopReason = QStringLiteral("the unit was lost: ") + m_record.lost;
    if (m_inStep)
        m_watch.lost(m_record.lost);
}

CommandRequest UnitSession::requestFor(const SequenceStep &step)
{
    CommandRequest request;
    request.entry = step.entry;
    request.parameter = step.parameter;
    request.tracks = step.tracks;
    return request;
}

void UnitSession::armFaults(const SequenceStep &step, QStringList *problems)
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

void UnitSession::clearFaults()
{
    if (m_target.simulated)
        m_target.simulated->clearFaults();
    else if (m_target.faults)
        m_target.faults->clear();
}

bool UnitSession::runStep(const StepCursor &cursor)
{
    const SequenceStep &step = cursor.step();
    const QString title = cursor.title();
    if (m_hooks.stepStarted)
        m_hooks.stepStarted(cursor.ordinal(), title);

    StepRecord record;
    QList<StepRecord::Attempt> attempts;
    for (int attempt = 0;; ++attempt) {
        waitForQuiet(attempt == 0 ? step.pauseMs : 0);
        if (m_cancelled || !m_stopReason.isEmpty()) {
            if (attempt == 0)
                return false;
            break; // the failed attempt stands
        }
        // Past the pause and the quiet: the step's own blocks come next.
        if (attempt == 0)
            writeMarker(stepStartMarker(title, cursor.ordinal()));
        record = attemptStep(step, attempt == 0); // a fault strikes the first attempt
        record.title = title;
        record.command = QString::fromLatin1(step.entry->text).trimmed();
        record.ordinal = cursor.ordinal();
        if (step.retry > 0)
            attempts << attemptOf(record);
        if (record.status != StepRecord::Status::Failed || attempt >= step.retry)
            break;
    }
    if (attempts.size() > 1) {
        // The step as a whole: from its first attempt's start to its last one's end.
        const StepRecord::Attempt &first = attempts.constFirst();
        record.durationMs = record.startMs + record.durationMs - first.startMs;
        record.startMs = first.startMs;
        record.started = first.started;
        QStringList earlier;
        for (qsizetype i = 0; i + 1 < attempts.size(); ++i)
            earlier << QStringLiteral("attempt %1: %2").arg(i + 1).arg(attempts.at(i).problem);
        const QString counted = QStringLiteral("attempt %1 of %2 (%3)")
                                    .arg(attempts.size())
                                    .arg(step.retry + 1)
                                    .arg(earlier.join(QLatin1String("; ")));
        record.note = record.note.isEmpty() ? counted : record.note + QStringLiteral("; ") + counted;
        record.attempts = attempts;
    }
    if (step.writesTracks && record.status == StepRecord::Status::Failed)
        m_written.failure = QStringLiteral("in %1 did not pass (%2)").arg(title, record.problems.value(0));
    // A loss that the step expects is its pass, not an error of the rig.
    if (!m_record.lost.isEmpty() && record.status == StepRecord::Status::Passed && step.expect.outcome == OutcomeKind::Lost)
        m_lossRecorded = true;
    if (record.status == StepRecord::Status::Failed && step.stopOnFail && m_stopReason.isEmpty())
        m_stopReason = QStringLiteral("an earlier step failed (%1)").arg(title);
    writeMarker(stepEndMarker(record));
    finishStep(record);
    return true;
}

StepRecord UnitSession::attemptStep(const SequenceStep &step, bool withFaults)
{
    // Each step starts from a clean exchange, as a port that has just opened
    // does: what an earlier step left (data still expected after a CAN, a
    // NAK count) must not judge this one.
    m_engine.portOpened();

    StepRecord record;
    record.started = QDateTime::currentDateTime();
    QStringList armProblems;
    if (withFaults)
        armFaults(step, &armProblems);
    m_boxes.takeBoxes();
    m_watch.begin();
    m_inStep = true;
    m_stepInterrupted = false;
    m_stepTimedOut = false;
    // The step's time limit ends its exchange where it stands, as Ctrl+C does,
    // but leaves the port open for the steps after it.
    if (step.timeoutMs > 0) {
        m_limit.arm(m_clock.nowNs() + qint64(step.timeoutMs) * Clock::NsPerMs, [this] {
            m_stepTimedOut = true;
            m_engine.abortExchange(QStringLiteral("Timed out"));
        });
    }
    record.ran = true;
    record.startMs = m_clock.nowMs();

    if (step.writesTracks)
        m_written = WrittenTracks{step.tracks, QString()};
    m_session.sendCommand(requestFor(step));
    m_watch.commandEnded();

    // The road of announced data: each block must come within ResponseWait
    // of the one before (and CharWait more, for its end to be seen).
    const qint64 roadWaitMs = m_settings.ResponseWait + m_engine.charWait();
    while (!m_watch.done() && !m_cancelled && !m_stepTimedOut) {
        const qint64 deadline = m_watch.lastEventMs() + roadWaitMs;
        if (m_clock.nowMs() >= deadline) {
            m_watch.timedOut(m_settings.ResponseWait);
            break;
        }
        m_pass.runOnePass(deadline);
    }
    m_limit.disarm();
    m_inStep = false;
    record.durationMs = m_clock.nowMs() - record.startMs;
    if (!step.faults.isEmpty())
        clearFaults(); // a fault that did not strike stays with its step
    // The runner reads its line events, never the simulated unit's
    // transcript, which would otherwise keep every block of a long run.
    if (m_target.simulated && m_target.dropTranscript)
        m_target.simulated->clearTranscript();

    record.events = m_watch.events();
    record.boxes = m_boxes.takeBoxes();
    record.outcome = m_stepTimedOut ? OutcomeKind::Timeout : m_watch.outcome();
    record.note = m_stepTimedOut ? QStringLiteral("the step's time limit of %1 ms ran out").arg(step.timeoutMs)
                                 : m_watch.note();
    record.messageLine = m_watch.outcome() == OutcomeKind::Lost ? m_lostMessageLine : m_watch.messageLine();

    StepEnd end;
    end.outcome = record.outcome;
    end.hasFrame = !m_watch.dataFrame().isEmpty();
    end.frame = m_watch.frame();
    if (end.hasFrame) {
        record.responseCode = end.frame.code;
        record.responseData = end.frame.data;
    }

    if (m_stepInterrupted || (m_cancelled && !m_watch.done())) {
        record.status = StepRecord::Status::Skipped;
        record.problems << QStringLiteral("interrupted");
    } else {
        record.problems =
            armProblems + judgeStep(step.expect, step.refused, end, m_settings.DataSeparator, m_written, &record.missed);
        // Against a replay, the host's blocks must be the recording's; the first
        // step that leaves it fails, whatever the replay answered.
        if (m_target.replay && !m_divergenceReported) {
            if (const std::optional<ReplayDivergence> divergence = m_target.replay->divergence()) {
                m_divergenceReported = true;
                record.problems.prepend(QStringLiteral("the host left the recording: ") + divergence->describe());
            }
        }
        record.status = record.problems.isEmpty() ? StepRecord::Status::Passed : StepRecord::Status::Failed;
    }
    return record;
}

StepRecord::Attempt UnitSession::attemptOf(const StepRecord &record) const
{
    StepRecord::Attempt attempt;
    attempt.passed = record.status == StepRecord::Status::Passed;
    attempt.outcome = record.outcome;
    attempt.missed = record.missed;
    attempt.problem = record.problems.value(0);
    if (record.status == StepRecord::Status::Failed)
        attempt.detail = stepDetail(record, m_settings);
    attempt.started = record.started;
    attempt.startMs = record.startMs;
    attempt.durationMs = record.durationMs;
    return attempt;
}

void UnitSession::writeMarker(const StepMarker &marker)
{
    if (!m_trace)
        return;
    TraceRecord record;
    record.timeMs = m_clock.nowMs();
    record.clockMs = m_session.monitorLog().blockClock().clockMs(record.timeMs);
    record.direction = TraceRecord::Direction::Step;
    record.step = std::make_shared<const StepMarker>(marker);
    m_trace->write(record);
}

void UnitSession::finishStep(const StepRecord &record)
{
    m_record.add(record);
    if (m_record.spill)
        m_record.spill->append(record);
    if (!m_hooks.stepFinished)
        return;
    StepProgress progress;
    progress.unit = m_unitIndex;
    progress.ordinal = record.ordinal;
    progress.count = record.count;
    progress.title = record.title;
    progress.status = record.status;
    progress.outcome = record.outcome;
    progress.durationMs = record.durationMs;
    progress.attempts = qMax<int>(1, int(record.attempts.size()));
    QStringList summary = record.problems;
    if (record.status == StepRecord::Status::Failed && !record.messageLine.isEmpty())
        summary << record.messageLine;
    if (record.flaky())
        summary << record.note; // how the attempts before it failed
    // One step, one line: a message line may hold a line break.
    progress.summary = summary.join(QLatin1String("; ")).replace(QLatin1String("\r\n"), QLatin1String(" / "));
    m_hooks.stepFinished(progress);
}
