#include "runner/tracewriter.h"

bool TraceWriter::open(const QString &path, const TraceHeader &header, QString *error)
{
    if (m_file.open(path) && m_file.writeHeader(header))
        return true;
    *error = m_file.errorString();
    return false;
}

void TraceWriter::write(const TraceRecord &record)
{
    // A write that fails (a full disk) leaves the run to go on: the trace is
    // a record beside it, not a part of it.
    m_file.write(record);
}
