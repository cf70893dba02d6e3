/*
 * Builds one UnitRun for each target, has them run the same steps and gathers their records. The
 * set-up calls fill vectors of traces, spills and digests that run parallel to m_targets, and
 * start() pairs them with the units by index, so they have to come before it. Each unit's end is
 * counted in m_finishedUnits; the last one fixes the duration that record() reports and emits
 * finished().
 */
#include "runner/runcontroller.h"

#include "runner/jsonreport.h"
#include "runner/junitreport.h"
#include "runner/reportspill.h"
#include "runner/rundigest.h"
#include "runner/stepcursor.h"
#include "runner/tracewriter.h"
#include "runner/unitrun.h"

#include <QDir>
#include <QFile>

RunController::RunController(const Sequence &sequence, const QList<UnitTarget> &targets, QObject *parent)
    : QObject(parent), m_sequence(sequence), m_targets(targets)
{
    qRegisterMetaType<StepProgress>();
}

// m_observer is declared after m_units, so by default it would be destroyed first, while a unit
// could still call it. Clearing the units here keeps it alive until they are gone, and with it the
// trace writers they point to.
RunController::~RunController()
{
    // Each unit cancels and waits for its thread as it goes.
    m_units.clear();
}

bool RunController::setTraceDirectory(const QString &directory, OutputStream::Existing existing, QString *error)
{
    QString reason;
    if (!MakeOutputFolder(directory, &reason)) {
        *error = QStringLiteral("cannot make the trace folder %1: %2").arg(directory, reason);
        return false;
    }
    m_traces.clear();
    // Only paths that this call opened go in. With units A, B and C and a B.jsonl that is refused,
    // A.jsonl is removed again, B.jsonl stays and C is never tried.
    QStringList made;
    for (const UnitTarget &target : std::as_const(m_targets)) {
        auto trace = std::make_unique<TraceWriter>();
        const QString path = QDir(directory).filePath(target.name + QStringLiteral(".jsonl"));
        TraceHeader header = TraceHeader::current(LineOf(target.line), target.bccMode);
        header.device = target.device;
        if (!trace->open(path, header, existing, error, m_traceRotation)) {
            if (trace->refusedExisting())
                *error += QStringLiteral(" (--overwrite replaces the traces of an earlier run)");
            // Nothing half made: the traces opened so far are new and empty.
            m_traces.clear();
            for (const QString &empty : std::as_const(made))
                QFile::remove(empty);
            return false;
        }
        made << path;
        m_traces.push_back(std::move(trace));
    }
    return true;
}

QStringList RunController::finishTraces()
{
    QStringList failures;
    for (const auto &trace : m_traces) {
        const QString failure = trace->finish();
        if (!failure.isEmpty())
            failures << failure;
    }
    return failures;
}

bool RunController::keepReports(bool junit, bool json, QString *error)
{
    m_spills.clear();
    if (!junit && !json)
        return true;
    for (const UnitTarget &target : std::as_const(m_targets)) {
        auto spill = std::make_shared<ReportSpill>();
        const QString name = m_sequence.name + QLatin1Char('.') + target.name;
        if (!spill->open(name, junit ? junitStepForm(name) : StepForm(), json ? StepForm(jsonStep) : StepForm(), error))
            return false;
        m_spills.push_back(std::move(spill));
    }
    return true;
}

void RunController::keepDigests()
{
    m_digests.clear();
    for (const UnitTarget &target : std::as_const(m_targets))
        m_digests.push_back(std::make_shared<UnitDigest>(lineTimingOf(target.line, DefaultCharWait)));
}

void RunController::setLineObserver(std::function<void(int unit, const LineEvent &)> observer)
{
    m_observer = std::move(observer);
}

void RunController::start()
{
    m_started = QDateTime::currentDateTime();
    m_elapsed.start();
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        // Without setTraceDirectory() the vector is empty and the unit gets a null trace. The
        // pointer is bare: m_traces keeps the ownership.
        TraceWriter *trace = size_t(i) < m_traces.size() ? m_traces.at(size_t(i)).get() : nullptr;
        auto unit = std::make_unique<UnitRun>(int(i), m_targets.at(i), m_sequence.steps, trace);
        if (size_t(i) < m_spills.size())
            unit->setSpill(m_spills.at(size_t(i)));
        if (size_t(i) < m_digests.size())
            unit->setDigest(m_digests.at(size_t(i)));
        if (m_observer) {
            const int index = int(i);
            unit->setLineObserver([this, index](const LineEvent &event) { m_observer(index, event); });
        }
        connect(unit.get(), &UnitRun::stepStarted, this, &RunController::stepStarted);
        connect(unit.get(), &UnitRun::stepFinished, this, &RunController::stepFinished);
        // With this as the context the slot runs on the controller's thread, so the count needs no
        // lock.
        connect(unit.get(), &UnitRun::finished, this, [this] {
            if (++m_finishedUnits == int(m_units.size())) {
                m_durationMs = m_elapsed.elapsed();
                emit finished();
            }
        });
        m_units.push_back(std::move(unit));
    }
    // Started only once m_units is full: the slot above compares its count with m_units.size(),
    // and a unit that ended early could otherwise pass for the last.
    for (const auto &unit : m_units)
        unit->start();
    // With no units nothing would ever count up, so the end is announced here and the duration
    // stays 0.
    if (m_units.empty())
        emit finished();
}

void RunController::cancel()
{
    m_cancelled = true;
    for (const auto &unit : m_units)
        unit->cancel();
}

RunRecord RunController::record() const
{
    RunRecord run;
    run.sequenceFile = m_sequence.file;
    run.sequenceName = m_sequence.name;
    run.stepCount = stepCount(m_sequence.steps);
    run.started = m_started;
    run.durationMs = m_durationMs;
    run.interrupted = m_cancelled;
    // In the order of the targets, not the order in which the units ended.
    for (const auto &unit : m_units)
        run.units.append(unit->record());
    return run;
}
