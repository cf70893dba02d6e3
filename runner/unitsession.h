#pragma once

// One unit's run, on the unit's own thread: the serial control, the port
// session (its engine, its opening and closing, its records) and a headless
// window, all created on that thread, with its own event loop (QtEventPass on
// a steady clock) so that the nested waits of one unit never hold up another.
// Opens the port, carries out the steps one after the other and records each
// into the unit's record.

#include "runner/headlesswindow.h"
#include "runner/messagerecorder.h"
#include "runner/runrecord.h"
#include "runner/sequence.h"
#include "runner/stepcursor.h"
#include "runner/stepjudge.h"
#include "runner/steplimit.h"
#include "runner/stepwatch.h"
#include "runner/unittarget.h"
#include "session/portsession.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class Clock;
class EventPass;
class SerialControl;
class TraceWriter;
struct StepMarker;

struct UnitSessionHooks {
    std::function<void(qint64 ordinal, const QString &title)> stepStarted;
    std::function<void(const StepProgress &progress)> stepFinished;
    // Every line event, on the unit's thread, as the engine raises it.
    std::function<void(const LineEvent &event)> lineEvent;
};

// What the session runs on in place of the target's serial port in real time:
// a line and a clock of the caller's (a bench runs many steps in virtual time
// this way). Null members: a DeviceSerialControl on the target's device, a steady
// clock and Qt's event loop. The caller keeps what it gives alive.
struct UnitSessionLine {
    SerialControl *control = nullptr;
    Clock *clock = nullptr;         // with eventPass, or neither
    EventPass *eventPass = nullptr;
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
    // One attempt of the step's command, judged; the step's faults are armed
    // for it when withFaults.
    StepRecord attemptStep(const SequenceStep &step, bool withFaults);
    // An attempt's record, as the step keeps it among its attempts.
    StepRecord::Attempt attemptOf(const StepRecord &record) const;
    // The steps from the cursor's on, as one record.
    void recordNotRun(const StepCursor &cursor, const QString &reason);
    // A loss that no step expected, once, as an error of its own.
    void recordLoss();
    // Until the unit has been quiet for CharWait and the gap, and the pause is over.
    void waitForQuiet(qint64 pauseMs);
    // Runs events until the clock reaches deadlineMs or the run is cancelled.
    void waitUntil(qint64 deadlineMs);
    void onLineEvent(const LineEvent &event);
    void onDeviceLost(const QString &description);
    static CommandRequest requestFor(const SequenceStep &step);
    void armFaults(const SequenceStep &step, QStringList *problems);
    void clearFaults();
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

    MessageRecorder m_boxes;
    HeadlessWindow m_window;
    std::unique_ptr<SerialControl> m_ownControl; // the target's port, unless a line was given
    std::unique_ptr<Clock> m_ownClock;           // steady time, unless a clock was given
    std::unique_ptr<EventPass> m_ownPass;        // Qt's event loop, unless a pass was given
    StepLimit m_limit;                           // every pass of the session goes through it
    PortSession m_session;
    // The session's, by the names the steps use.
    const ResorceSettings &m_settings;
    Engine &m_engine;
    Clock &m_clock;
    EventPass &m_pass;
    StepWatch m_watch;

    bool m_inStep = false;
    bool m_stepInterrupted = false; // the port was closed under the step under way
    bool m_stepTimedOut = false;    // the step's time limit ran out
    bool m_divergenceReported = false; // a replay's divergence fails one step, the first
    qint64 m_lastBlockMs = -1; // the latest block sent or received, for the gap between commands
    WrittenTracks m_written; // the last Write's, for verify: written
    QString m_stopReason;      // why the steps that are left are skipped
    QString m_lostMessageLine; // the message line as the loss left it
    bool m_lossRecorded = false; // recorded as an error, or expected by its step
};
