#include "runner/unitsession.h"

#include "engine/clock.h"
#include "runner/reportspill.h"
#include "runner/stepdetail.h"
#include "runner/stepmarkers.h"
#include "runner/tracewriter.h"
#include "sim/replayunit.h"

#include <algorithm>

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
      m_rig(target, line),
      m_executor(m_rig, target, cancelled, hooks.lineEvent)
{
    PortSession &session = m_rig.session();
    // All direct: the session passes on the engine's records, and the loss of
    // the control, from inside the waits on this thread.
    if (m_trace)
        connect(&session, &PortSession::recordMade, this,
                [this](const TraceRecord &record) { m_trace->write(record); });
    connect(&session, &PortSession::portLost, this, &UnitSession::onDeviceLost);
}

UnitSession::~UnitSession()
{
    m_rig.session().closePort(QStringLiteral("Run ended"));
}

void UnitSession::run()
{
    m_record.name = m_target.name;
    m_record.device = m_target.device;
    m_record.started = QDateTime::currentDateTime();

    if (!m_cancelled) {
        const QString openError = m_rig.session().openPort();
        if (!m_rig.session().portOpen()) {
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
        m_executor.quietFromNow();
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
    checkReplayEnd();
    m_record.interrupted = m_cancelled;
    m_rig.session().closePort(QStringLiteral("Run ended"));
    m_record.durationMs = m_rig.clock().nowMs();
}

void UnitSession::interrupt()
{
    m_executor.interrupt();
    // The running exchange ends at once and sends nothing more.
    m_rig.session().closePort(QStringLiteral("Interrupted"));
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
    rest.startMs = m_rig.clock().nowMs();
    finishStep(rest);
}

void UnitSession::checkReplayEnd()
{
    // A sequence that lost its last steps still keeps to the recording as
    // far as it goes: said always, a failure when asked for.
    if (!m_target.replay || m_cancelled || m_executor.divergenceReported() || !m_record.lost.isEmpty()
        || !m_record.openError.isEmpty() || m_target.replay->playedToEnd())
        return;
    m_record.replayShort = QStringLiteral("the run ended before the recording did: its last blocks never came");
    if (!m_target.replayToEnd)
        return;
    StepRecord end;
    end.status = StepRecord::Status::Failed;
    end.title = QStringLiteral("replay to its end");
    end.missed = QStringLiteral("replay");
    end.problems << m_record.replayShort;
    end.started = QDateTime::currentDateTime();
    end.startMs = m_rig.clock().nowMs();
    finishStep(end);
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
    loss.problems << m_lossText;
    loss.messageLine = m_executor.lostMessageLine();
    loss.started = QDateTime::currentDateTime();
    loss.startMs = m_rig.clock().nowMs();
    finishStep(loss);
}

void UnitSession::onDeviceLost(const PortLoss &loss)
{
    m_record.lost = loss.description();
    // The device and the cause, without the word "Lost" that the message line says.
    m_lossText = QStringLiteral("the unit was lost: ") + loss.deviceAndCause();
    m_stopReason = m_lossText;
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
        m_executor.waitForQuiet(attempt == 0 ? step.pauseMs : 0);
        if (m_cancelled || !m_stopReason.isEmpty()) {
            if (attempt == 0)
                return false;
            break; // the failed attempt stands
        }
        // Past the pause and the quiet: the step's own blocks come next.
        if (attempt == 0)
            writeMarker(stepStartMarker(title, cursor.ordinal()));
        record = m_executor.attempt(step, attempt == 0); // a fault strikes the first attempt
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
    if (record.status != StepRecord::Status::Skipped)
        m_record.stats.add(step.number, step.name, record.durationMs, record.status == StepRecord::Status::Failed);
    if (step.writesTracks && record.status == StepRecord::Status::Failed)
        m_executor.writeFailed(QStringLiteral("in %1 did not pass (%2)").arg(title, record.problems.value(0)));
    // A loss that the step expects is its pass, not an error of the rig.
    if (!m_record.lost.isEmpty() && record.status == StepRecord::Status::Passed && step.expect.outcome == OutcomeKind::Lost)
        m_lossRecorded = true;
    if (record.status == StepRecord::Status::Failed && step.stopOnFail && m_stopReason.isEmpty())
        m_stopReason = QStringLiteral("an earlier step failed (%1)").arg(title);
    writeMarker(stepEndMarker(record));
    finishStep(record);
    return true;
}

StepRecord::Attempt UnitSession::attemptOf(const StepRecord &record) const
{
    StepRecord::Attempt attempt;
    attempt.passed = record.status == StepRecord::Status::Passed;
    attempt.outcome = record.outcome;
    attempt.missed = record.missed;
    attempt.problem = record.problems.value(0);
    if (record.status == StepRecord::Status::Failed)
        attempt.detail = stepDetail(record);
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
    record.timeMs = m_rig.clock().nowMs();
    record.clockMs = m_rig.session().monitorLog().blockClock().clockMs(record.timeMs);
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
    // The message line, unless a problem says it already (a loss).
    if (record.status == StepRecord::Status::Failed && !record.messageLine.isEmpty()
        && std::none_of(summary.begin(), summary.end(),
                        [&](const QString &problem) { return problem.contains(record.messageLine); }))
        summary << record.messageLine;
    if (record.flaky())
        summary << record.note; // how the attempts before it failed
    // One step, one line: a message line may hold a line break.
    progress.summary = summary.join(QLatin1String("; ")).replace(QLatin1String("\r\n"), QLatin1String(" / "));
    m_hooks.stepFinished(progress);
}
