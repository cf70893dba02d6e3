#include "session/traceexport.h"

#include "monitor/tracefile.h"
#include "monitor/tracetext.h"

#include <QFile>
#include <QFileInfo>

bool SaveTrace(const QString &path, const TraceHeader &header, const QList<TraceRecord> &records,
               QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jsonl") || suffix == QLatin1String("json"))
        return WriteTraceFile(path, header, records, error);
    QFile file(path);
    const QByteArray text = TraceText(records);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush()) {
        *error = QStringLiteral("cannot write the trace to %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
