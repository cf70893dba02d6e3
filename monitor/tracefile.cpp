#include "monitor/tracefile.h"

#include "monitor/tracereader.h"

#include <QFile>

bool TraceFileWriter::open(const QString &path, OutputStream::Existing existing)
{
    m_error.clear();
    if (!m_file.open(path, existing)) {
        m_error = QStringLiteral("cannot write the trace to %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

bool TraceFileWriter::writeHeader(const TraceHeader &header)
{
    return writeLine(TraceHeaderJsonLine(header) + '\n');
}

bool TraceFileWriter::write(const TraceRecord &record)
{
    return writeLine(TraceJsonLine(record) + '\n');
}

bool TraceFileWriter::writeLine(const QByteArray &line)
{
    if (!m_file.isOpen())
        return false;
    if (m_file.write(line))
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot write the trace to %1: %2").arg(m_file.path(), m_file.errorString());
    return false;
}

bool TraceFileWriter::close()
{
    if (m_file.close())
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot write the trace to %1: %2").arg(m_file.path(), m_file.errorString());
    return false;
}

TraceReadResult ReadTraceFile(const QString &path)
{
    TraceReadResult result;
    TraceReader reader;
    if (!reader.open(path)) {
        result.error = reader.error();
        return result;
    }
    result.hasHeader = reader.hasHeader();
    result.header = reader.header();
    TraceRecord record;
    while (reader.next(&record))
        result.records.append(record);
    result.error = reader.error();
    return result;
}

bool WriteTraceFile(const QString &path, const TraceHeader &header, const QList<TraceRecord> &records,
                    QString *error)
{
    OutputStream file;
    bool written = file.open(path, OutputStream::Existing::ReplaceAtClose)
        && file.write(TraceHeaderJsonLine(header) + '\n');
    for (qsizetype i = 0; written && i < records.size(); ++i)
        written = file.write(TraceJsonLine(records.at(i)) + '\n');
    written = written && file.close();
    if (!written)
        *error = QStringLiteral("cannot write the trace to %1: %2").arg(path, file.errorString());
    return written;
}
