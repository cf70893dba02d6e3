#include "runner/unitsession.h"

#include "core/catalogue.h"
#include "link/commport.h"
#include "core/frame.h"
#include "link/portmap.h"
#include "link/serialcontrol.h"
#include "sim/simulatedunit.h"
#include "runner/stepjudge.h"
#include "runner/tracewriter.h"

namespace {

// Quiet on the line between two commands, beyond CharWait, so that the unit
// sees each block on its own.
constexpr qint64 GapMarginMs = 20;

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

UnitSession::UnitSession(int unitIndex, const UnitTarget &target, const QList<SequenceStep> &steps,
                         UnitRecord &record, const std::atomic_bool &cancelled, TraceWriter *trace,
                         const UnitSessionHooks &hooks)
    : m_unitIndex(unitIndex),
      m_target(target),
      m_steps(steps),
      m_record(record),
      m_cancelled(cancelled),
      m_trace(trace),
      m_hooks(hooks),
      m_settings(settingsFor(target)),
      m_control(portMapFor(target)),
      m_engine(m_control, m_monitor, m_window, m_clock, m_pass, m_settings),
      m_watch(m_settings)
{
    // Both direct: the engine raises its events, and the control its loss,
    // from inside the waits on this thread.
    connect(&m_engine, &Engine::lineEvent, this, &UnitSession::onLineEvent);
    connect(&m_control, &SerialControl::DeviceLost, this, &UnitSession::onDeviceLost);
}

UnitSession::~UnitSession()
{
    CommClose(m_control, m_window);
}

void UnitSession::run()
{
    m_record.name = m_target.name;
    m_record.device = m_target.device;
    m_record.framing = m_settings;
    m_record.started = QDateTime::currentDateTime();
    m_record.steps.resize(m_steps.size());
    if (m_trace)
        m_trace->start(m_settings, m_clock.nowMs());

    if (!m_cancelled) {
        const QString openError = CommOpen(m_control, m_window, m_settings);
        if (m_control.PortOpen())
            m_engine.portOpened();
        if (!m_control.PortOpen()) {
            m_record.openError = openError;
            m_stopReason = QStringLiteral("the port did not open: ") + m_record.openError;
        }
        // The first command keeps the gap from the opening too: a unit may
        // take a moment to notice its host.
        m_lastBlockMs = m_clock.nowMs();
    }
    for (int i = 0; i < m_steps.size(); ++i) {
        if (m_cancelled)
            m_stopReason = QStringLiteral("interrupted");
        if (!m_stopReason.isEmpty())
            skipStep(i, m_stopReason);
        else
            runStep(i);
    }
    m_record.interrupted = m_cancelled;
    CommClose(m_control, m_window);
    m_record.durationMs = m_clock.nowMs();
}

void UnitSession::interrupt()
{
    if (m_inStep)
        m_stepInterrupted = true;
    // The running exchange ends at once and sends nothing more.
    m_engine.abortExchange(QStringLiteral("Interrupted"));
    CommClose(m_control, m_window);
}

void UnitSession::skipStep(int index, const QString &reason)
{
    StepRecord step;
    step.status = StepRecord::Status::Skipped;
    step.problems << reason;
    step.startMs = m_clock.nowMs();
    finishStep(index, step);
}

void UnitSession::waitUntil(qint64 deadlineMs)
{
    while (!m_cancelled && m_clock.nowMs() < deadlineMs)
        m_pass.runOnePass(deadlineMs);
}

void UnitSession::onLineEvent(const LineEvent &event)
{
    if (m_trace)
        m_trace->write(event);
    if (m_hooks.lineEvent)
        m_hooks.lineEvent(event);
    if (event.kind != LineEvent::Kind::Verdict)
        m_lastBlockMs = event.timeMs;
    if (m_inStep)
        m_watch.onEvent(event);
}

void UnitSession::onDeviceLost(const QString &description)
{
    // As the window does: the port shows closed and the loss is reported once.
    m_record.lost = description;
    CommLost(m_control, m_window, description);
    m_lostMessageLine = m_window.messageLine();
    m_stopReason = QStringLiteral("the unit was lost: ") + m_record.lost;
    if (m_inStep)
        m_watch.lost(m_record.lost);
}

QByteArray UnitSession::frameFor(const SequenceStep &step) const
{
    QString writeData;
    for (const QByteArray &track : step.tracks)
        writeData += QString::fromLatin1(track) + QStringLiteral("\r\n");
    const QByteArray command =
        MakeCommand(step.entryText, step.parameter, writeData, m_settings.DataSeparator);
    return MakeSendData(command, m_settings);
}

void UnitSession::armFaults(const SequenceStep &step, QStringList *problems)
{
    if (!m_target.simulated)
        return;
    for (const StepFault &fault : step.faults) {
        if (!fault.unit.isEmpty() && fault.unit != m_target.name)
            continue;
        QString reason;
        if (!m_target.simulated->armFault(fault.fault, &reason))
            *problems << QStringLiteral("the simulated unit took no fault: ") + reason;
    }
}

void UnitSession::runStep(int index)
{
    const SequenceStep &step = m_steps.at(index);
    if (m_hooks.stepStarted)
        m_hooks.stepStarted(index);

    // The step's own pause, and at least the gap after the last block.
    qint64 startAt = m_clock.nowMs() + step.pauseMs;
    if (m_lastBlockMs >= 0)
        startAt = qMax(startAt, m_lastBlockMs + m_engine.charWait() + GapMarginMs);
    waitUntil(startAt);
    if (m_cancelled || !m_stopReason.isEmpty()) {
        skipStep(index, m_cancelled ? QStringLiteral("interrupted") : m_stopReason);
        return;
    }

    StepRecord record;
    QStringList armProblems;
    armFaults(step, &armProblems);
    m_boxes.takeBoxes();
    m_watch.begin();
    m_inStep = true;
    m_stepInterrupted = false;
    record.ran = true;
    record.startMs = m_clock.nowMs();

    const QByteArray frame = frameFor(step);
    if (step.writesTracks)
        m_writtenTracks = step.tracks;
    m_engine.SendProcess(frame);
    m_watch.commandEnded();

    // The road of announced data: each block must come within ResponseWait
    // of the one before (and CharWait more, for its end to be seen).
    const qint64 roadWaitMs = m_settings.ResponseWait + m_engine.charWait();
    while (!m_watch.done() && !m_cancelled) {
        const qint64 deadline = m_watch.lastEventMs() + roadWaitMs;
        if (m_clock.nowMs() >= deadline) {
            m_watch.timedOut(m_settings.ResponseWait);
            break;
        }
        m_pass.runOnePass(deadline);
    }
    m_inStep = false;
    record.durationMs = m_clock.nowMs() - record.startMs;
    if (m_target.simulated && !step.faults.isEmpty())
        m_target.simulated->clearFaults(); // a fault that did not strike stays with its step

    record.events = m_watch.events();
    record.boxes = m_boxes.takeBoxes();
    record.outcome = m_watch.outcome();
    record.note = m_watch.note();
    record.messageLine = m_watch.outcome() == OutcomeKind::Lost ? m_lostMessageLine : m_watch.messageLine();

    StepEnd end;
    end.outcome = m_watch.outcome();
    end.hasFrame = !m_watch.dataFrame().isEmpty();
    end.frame = ResponseFrame::fromFrame(m_watch.dataFrame(), m_settings);
    if (end.hasFrame) {
        record.responseCode = end.frame.code;
        record.responseData = end.frame.data;
    }

    if (m_stepInterrupted || (m_cancelled && !m_watch.done())) {
        record.status = StepRecord::Status::Skipped;
        record.problems << QStringLiteral("interrupted");
    } else {
        record.problems = armProblems + judgeStep(step.expect, end, m_settings.DataSeparator, m_writtenTracks);
        record.status = record.problems.isEmpty() ? StepRecord::Status::Passed : StepRecord::Status::Failed;
    }
    if (record.status == StepRecord::Status::Failed && step.stopOnFail && m_stopReason.isEmpty())
        m_stopReason = QStringLiteral("an earlier step failed (%1)").arg(step.title);
    finishStep(index, record);
}

void UnitSession::finishStep(int index, const StepRecord &record)
{
    m_record.steps[index] = record;
    if (!m_hooks.stepFinished)
        return;
    StepProgress progress;
    progress.unit = m_unitIndex;
    progress.step = index;
    progress.status = record.status;
    progress.outcome = record.outcome;
    progress.durationMs = record.durationMs;
    QStringList summary = record.problems;
    if (record.status == StepRecord::Status::Failed && !record.messageLine.isEmpty())
        summary << record.messageLine;
    progress.summary = summary.join(QLatin1String("; "));
    m_hooks.stepFinished(progress);
}
