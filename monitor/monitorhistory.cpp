/*
 * Keeps a queue of what the monitor was given, the oldest entries leaving from the front once a
 * bound is passed. An entry goes in with no lines; the log then writes it to the pane and adds its
 * line count to the last entry.
 */
#include "monitor/monitorhistory.h"

MonitorHistory::MonitorHistory(qsizetype maximumEntries, qsizetype maximumBytes)
    : m_maximumEntries(qMax<qsizetype>(1, maximumEntries)), m_maximumBytes(maximumBytes)
{
}

qsizetype MonitorHistory::bytesOf(const MonitorEntry &entry)
{
    return qsizetype(sizeof(MonitorEntry)) + entry.text.size() + entry.record.bytes.size()
        + entry.record.note.size() + entry.record.line.size();
}

void MonitorHistory::appendRecord(const TraceRecord &record, bool ascii)
{
    MonitorEntry entry;
    entry.kind = MonitorEntry::Kind::Record;
    entry.record = record;
    entry.ascii = ascii;
    append(std::move(entry));
}

void MonitorHistory::appendNote(const QByteArray &text)
{
    MonitorEntry entry;
    entry.kind = MonitorEntry::Kind::Note;
    entry.text = text;
    append(std::move(entry));
}

void MonitorHistory::append(MonitorEntry entry)
{
    m_bytes += bytesOf(entry);
    m_entries.append(std::move(entry));
    // The newest entry stays even when it alone passes the byte bound, so addLinesToLast still
    // reaches it.
    while (m_entries.size() > 1 && (m_entries.size() > m_maximumEntries || m_bytes > m_maximumBytes)) {
        // The start-up text goes with the first entry after it.
        if (!m_foreign.isEmpty()) {
            m_forgottenLines += m_foreign.count('\n');
            // m_foreignKept stays true, so the log does not store the pane's later text as
            // start-up text.
            m_foreign.clear();
        }
        m_forgottenLines += m_entries.first().lines;
        // Matches what append added: lines and failed change later, but bytesOf does not measure
        // them.
        m_bytes -= bytesOf(m_entries.first());
        m_entries.removeFirst();
    }
}

void MonitorHistory::addLinesToLast(qsizetype lines)
{
    if (!m_entries.isEmpty())
        m_entries.last().lines += lines;
}

void MonitorHistory::markLastFailed()
{
    if (!m_entries.isEmpty())
        m_entries.last().failed = true;
}

void MonitorHistory::clear()
{
    m_entries.clear();
    m_bytes = 0;
    m_forgottenLines = 0;
    m_foreign.clear();
    m_foreignKept = false;
}
