#include "runner/tracewriter.h"

bool TraceWriter::open(const QString &path, const TraceHeader &header, OutputStream::Existing existing,
                       QString *error, const TraceRotation &rotation)
{
    m_file.setRotation(rotation);
    if (m_file.open(path, existing) && m_file.writeHeader(header))
        return true;
    *error = m_file.errorString();
    return false;
}

void TraceWriter::write(const TraceRecord &record)
{
    // A write that fails (a full disk) leaves the run to go on: the trace is
    // a record beside it, not a part of it. The failure is kept for finish(),
    // which the run reports.
    m_file.write(record);
}

QString TraceWriter::finish()
{
    if (m_file.isOpen())
        m_file.close();
    return m_file.errorString();
}
