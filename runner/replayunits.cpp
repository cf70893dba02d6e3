/*
 * Finds the trace file behind a replay device and starts replay units from such traces, keeping
 * every unit that started for the lifetime of this object.
 */
#include "runner/replayunits.h"

#include <QDir>
#include <QFileInfo>

QString ReplayUnits::traceOf(const QString &device, const QString &sequenceFile)
{
    const QLatin1String prefix("replay:");
    if (!device.startsWith(prefix))
        return QString();
    const QString path = device.mid(prefix.size());
    // With the sequence file /s/run.txt, "replay:a.jsonl" gives /s/a.jsonl, while
    // "replay:/t/a.jsonl" stays /t/a.jsonl.
    return QFileInfo(path).isAbsolute() ? path : QFileInfo(sequenceFile).dir().filePath(path);
}

// The returned pointer belongs to m_units and must not be deleted by the caller. It stays valid
// when the vector grows, because only the owning pointers move.
ReplayUnit *ReplayUnits::start(const QString &trace, const CommSettingRecord &line, QString *error, QString *note)
{
    // The host's settings are the sequence's; the replay serves them, and
    // says so when the recording was made at others.
    ReplaySetup setup;
    setup.options.match = ReplayOptions::Match::Exact;
    if (!ReplaySetup::fromTrace(trace, MakeSettings(line), &setup, error))
        return nullptr;
    *note = setup.settingsNote;
    auto unit = std::make_unique<ReplayUnit>(TraceFileSource::opener(trace), setup.line, setup.options);
    QString reason;
    // A unit that does not start is destroyed on return and never enters m_units; *note has been
    // set by then all the same.
    if (!unit->start(&reason)) {
        *error = QStringLiteral("cannot start the replay of %1: %2").arg(trace, reason);
        return nullptr;
    }
    m_units.push_back(std::move(unit));
    return m_units.back().get();
}
