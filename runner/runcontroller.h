#pragma once

// A whole run: every unit on a thread of its own, side by side. The units
// never wait for each other; a unit whose port does not open, or that is lost,
// fails alone. Lives on the thread that starts it, which gets the progress
// as signals and the record once every unit is done.

#include "core/lineevent.h"
#include "runner/runrecord.h"
#include "runner/sequence.h"
#include "runner/unittarget.h"
#include "core/outputfile.h"
#include "monitor/tracerotation.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ReportSpill;
class UnitDigest;
class TraceWriter;
class UnitRun;

class RunController : public QObject {
    Q_OBJECT
public:
    RunController(const Sequence &sequence, const QList<UnitTarget> &targets, QObject *parent = nullptr);
    ~RunController() override;

    // A JSON Lines trace per unit in the folder (made when missing), named
    // after the unit; false with the reason when one cannot be written or,
    // unless existing is Overwrite, is there from an earlier run (then no new
    // trace is left behind).
    bool setTraceDirectory(const QString &directory, OutputStream::Existing existing, QString *error);
    // Before setTraceDirectory(): each trace cut into pieces as rotation says
    // (--trace-max); by default never cut.
    void setTraceRotation(const TraceRotation &rotation) { m_traceRotation = rotation; }
    // Once finished: closes the traces; the failures of their writes ("cannot
    // write the trace to PATH: REASON"), one per trace that lost records.
    QStringList finishTraces();
    // Every step is kept for JUnit, JSON or both in a temporary file per
    // unit; false with the reason when one cannot be made (before start()).
    bool keepReports(bool junit, bool json, QString *error);
    // Gathers, for each unit, what the HTML report draws (rundigest.h).
    void keepDigests();
    // Called on each unit's thread for its every line event (before start()).
    void setLineObserver(std::function<void(int unit, const LineEvent &)> observer);

    void start();
    // Ctrl+C: every unit closes its port; the steps left are skipped.
    void cancel();
    bool isFinished() const { return m_finishedUnits == int(m_units.size()); }

    // Complete once finished() was emitted.
    RunRecord record() const;

signals:
    void stepStarted(int unit, qint64 ordinal, const QString &title);
    void stepFinished(const StepProgress &progress);
    void finished();

private:
    Sequence m_sequence;
    QList<UnitTarget> m_targets;
    TraceRotation m_traceRotation;
    std::vector<std::unique_ptr<TraceWriter>> m_traces;
    std::vector<std::shared_ptr<ReportSpill>> m_spills;
    std::vector<std::shared_ptr<UnitDigest>> m_digests;
    std::vector<std::unique_ptr<UnitRun>> m_units;
    std::function<void(int, const LineEvent &)> m_observer;
    QDateTime m_started;
    QElapsedTimer m_elapsed;
    qint64 m_durationMs = 0;
    int m_finishedUnits = 0;
    bool m_cancelled = false;
};
