#include "runner/tracewriter.h"

bool TraceWriter::open(const QString &path, const TraceHeader &header, QString *error)
{
    m_path = path;
    if (m_file.open(path) && m_file.writeHeader(header))
        return true;
    *error = m_file.errorString();
    return false;
}

void TraceWriter::write(const TraceRecord &record)
{
    // A write that fails (a full disk) leaves the run to go on: the trace is
    // a record beside it, not a part of it. The loss is said at the end.
    if (!m_file.write(record))
        ++m_lost;
}

QString TraceWriter::lostRecords() const
{
    if (m_lost == 0)
        return QString();
    const QString reason = m_file.errorString();
    // The reason names the file as a rule; where it does not, the file is named here.
    return QStringLiteral("lost %1 records: %2").arg(m_lost).arg(reason.contains(m_path) ? reason : m_path + QStringLiteral(": ") + reason);
}
