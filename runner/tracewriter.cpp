#include "runner/tracewriter.h"

#include "monitor/sessiontrace.h"

#include <QTime>

bool TraceWriter::open(const QString &path, const TraceHeader &header, OutputStream::Existing existing,
                       QString *error)
{
    if (m_file.open(path, existing) && m_file.writeHeader(header))
        return true;
    *error = m_file.errorString();
    return false;
}

void TraceWriter::start(const FramingSettings &framing, qint64 nowMs)
{
    m_framing = framing;
    m_clock.setOrigin(nowMs, QTime::currentTime().msecsSinceStartOfDay());
}

void TraceWriter::write(const LineEvent &event)
{
    // A write that fails (a full disk) leaves the run to go on: the trace is
    // a record beside it, not a part of it. The failure is kept for finish(),
    // which the run reports.
    m_file.write(SessionTrace::recordFor(event, m_framing, m_clock));
}

QString TraceWriter::finish()
{
    if (m_file.isOpen())
        m_file.close();
    return m_file.errorString();
}
