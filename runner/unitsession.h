#pragma once

// One unit's run, on the unit's own thread: its rig (the serial control, the
// port session, a headless window, its own event loop, so that the nested
// waits of one unit never hold up another) and the step executor on it.
// Opens the port, walks the steps with their retries, stops and loss, and
// records each into the unit's record and its trace.

#include "core/portloss.h"
#include "runner/runrecord.h"
#include "runner/sequence.h"
#include "runner/stepcursor.h"
#include "runner/stepexecutor.h"
#include "runner/unitrig.h"
#include "runner/unittarget.h"

#include <QObject>

#include <atomic>
#include <functional>

class TraceWriter;
struct StepMarker;

struct UnitSessionHooks {
    std::function<void(qint64 ordinal, const QString &title)> stepStarted;
    std::function<void(const StepProgress &progress)> stepFinished;
    // Every line event, on the unit's thread, as the engine raises it.
    std::function<void(const LineEvent &event)> lineEvent;
};

class UnitSession : public QObject {
    Q_OBJECT
public:
    UnitSession(int unitIndex, const UnitTarget &target, const QList<SequenceNode> &steps, UnitRecord &record,
                const std::atomic_bool &cancelled, TraceWriter *trace, const UnitSessionHooks &hooks,
                const UnitSessionLine &line = UnitSessionLine());
    ~UnitSession() override;

    // The whole run: open, every step, close.
    void run();
    // Ctrl+C: the port closes at once, so that the step under way ends soon.
    void interrupt();

private:
    // False when the step's command never went out (a stop or Ctrl+C came first).
    bool runStep(const StepCursor &cursor);
    // An attempt's record, as the step keeps it among its attempts.
    StepRecord::Attempt attemptOf(const StepRecord &record) const;
    // The steps from the cursor's on, as one record.
    void recordNotRun(const StepCursor &cursor, const QString &reason);
    // A loss that no step expected, once, as an error of its own.
    void recordLoss();
    // A replay that the steps did not play to its end.
    void checkReplayEnd();
    // How the loss reads in the records: "the unit was lost: ", the device and its cause.
    void onDeviceLost(const PortLoss &loss);
    void finishStep(const StepRecord &record);
    // A step's start or end in the unit's trace, at the clock's time now.
    void writeMarker(const StepMarker &marker);

    int m_unitIndex;
    UnitTarget m_target;
    const QList<SequenceNode> &m_steps;
    qint64 m_stepCount;
    UnitRecord &m_record;
    const std::atomic_bool &m_cancelled;
    TraceWriter *m_trace;
    UnitSessionHooks m_hooks;

    UnitRig m_rig;
    StepExecutor m_executor;

    QString m_stopReason;        // why the steps that are left are skipped
    QString m_lossText;          // the loss in words, once
    bool m_lossRecorded = false; // recorded as an error, or expected by its step
};
