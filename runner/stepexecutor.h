#pragma once

// Carries out one attempt of a step on a unit's rig: the quiet on the line
// before it, the step's faults armed on a simulated unit, the command sent by
// identity through the port session, the session's completed exchange
// awaited (the road of announced data timed by StepWatch), the step's time
// limit, and the judgement of what came back into the step's record.

#include "core/completedexchange.h"
#include "runner/linequiet.h"
#include "runner/runrecord.h"
#include "runner/sequence.h"
#include "runner/stepjudge.h"
#include "runner/stepwatch.h"
#include "runner/unittarget.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class UnitRig;
struct LineEvent;

class StepExecutor : public QObject {
    Q_OBJECT
public:
    // Every line event, on the unit's thread, as the engine raises it.
    using LineEventHook = std::function<void(const LineEvent &event)>;

    StepExecutor(UnitRig &rig, const UnitTarget &target, const std::atomic_bool &cancelled,
                 LineEventHook lineEvent);

    // The gap between commands counts from now (the port has just opened).
    void quietFromNow();
    // Until the line is quiet enough for the next command (linequiet.h), and
    // the pause is over; sooner when the run is cancelled or the unit is lost.
    void waitForQuiet(qint64 pauseMs);
    // One attempt of the step's command, judged; the step's faults are armed
    // for it when withFaults.
    StepRecord attempt(const SequenceStep &step, bool withFaults);
    // Ctrl+C came: the step under way counts as interrupted.
    void interrupt();
    // The last Write did not pass (after its retries): a verify of its tracks says why.
    void writeFailed(const QString &failure) { m_written.failure = failure; }

    // The device went away, and the message line as the loss left it.
    bool lost() const { return m_lost; }
    // A replay's divergence failed a step already.
    bool divergenceReported() const { return m_divergenceReported; }
    QString lostMessageLine() const { return m_lostMessageLine; }

private:
    void onLineEvent(const LineEvent &event);
    void armFaults(const SequenceStep &step, QStringList *problems);
    void clearFaults();

    UnitRig &m_rig;
    UnitTarget m_target;
    const std::atomic_bool &m_cancelled;
    LineEventHook m_lineEventHook;
    StepWatch m_watch;

    bool m_inStep = false;
    QList<TraceRecord> m_records;      // of the attempt under way, as the session recorded them
    std::optional<CompletedExchange> m_exchange; // the attempt's, once the session completed it
    bool m_stepInterrupted = false;    // the port was closed under the step under way
    bool m_stepTimedOut = false;       // the step's time limit ran out
    bool m_divergenceReported = false; // a replay's divergence fails one step, the first
    LineQuiet m_quiet; // when the next command may go out
    WrittenTracks m_written; // the last Write's, for verify: written
    bool m_lost = false;
    QString m_lostMessageLine;
};
