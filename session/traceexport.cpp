/*
 * Picks the form of the saved trace by the suffix of its name and leaves the writing to the
 * function for that form.
 */
#include "session/traceexport.h"

#include "core/outputfile.h"
#include "monitor/tracefile.h"
#include "monitor/tracetext.h"

#include <QFileInfo>

bool SaveTrace(const QString &path, const TraceHeader &header, const QList<TraceRecord> &records,
               QString *error)
{
    // Only what follows the last dot counts, in any case: "run.old.JSONL" gives "jsonl".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jsonl") || suffix == QLatin1String("json"))
        return WriteTraceFile(path, header, records, error);
    QString reason;
    if (WriteOutputFile(path, TraceText(records), &reason))
        return true;
    *error = QStringLiteral("cannot write the trace to %1: %2").arg(path, reason);
    return false;
}
