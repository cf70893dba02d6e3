#pragma once

// One unit of a run on a thread of its own. Lives on the thread that starts
// the run; the unit's session (control, engine, window) lives on the unit's
// thread, and the progress comes back as queued signals.

#include "core/lineevent.h"
#include "runner/runrecord.h"
#include "runner/sequence.h"
#include "runner/unittarget.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>

class QThread;
class TraceWriter;
class UnitSession;

class UnitRun : public QObject {
    Q_OBJECT
public:
    UnitRun(int index, const UnitTarget &target, const QList<SequenceNode> &steps, TraceWriter *trace,
            QObject *parent = nullptr);
    ~UnitRun() override; // cancels the run and waits for its thread

    // Called on the unit's thread for every line event (before start()).
    void setLineObserver(std::function<void(const LineEvent &)> observer) { m_observer = std::move(observer); }

    // Where every step goes for the reports (before start()).
    void setSpill(std::shared_ptr<ReportSpill> spill) { m_record.spill = std::move(spill); }
    void setDigest(std::shared_ptr<UnitDigest> digest) { m_record.digest = std::move(digest); }
    void start();
    // The steps left are skipped and the port closes; safe from any thread.
    void cancel();
    bool isFinished() const;
    // The unit's record; complete once finished() was emitted.
    const UnitRecord &record() const { return m_record; }

signals:
    void stepStarted(int unit, qint64 ordinal, const QString &title);
    void stepFinished(const StepProgress &progress);
    void finished(int unit);

private:
    void runOnThread();

    int m_index;
    UnitTarget m_target;
    QList<SequenceNode> m_steps;
    TraceWriter *m_trace;
    std::function<void(const LineEvent &)> m_observer;
    UnitRecord m_record;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancelled{false};
    std::atomic_bool m_finished{false};
    QMutex m_sessionMutex;
    UnitSession *m_session = nullptr; // while the session lives, under the mutex
};
