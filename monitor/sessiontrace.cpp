/*
 * Gathers records in memory and counts their bytes; once the count passes the budget, the oldest
 * are written as JSON lines to a temporary file and leave the list. The first m_spilledCount
 * records of the file, then the list, make up the trace in order. A failure of the file sets
 * m_error, and from then on nothing more is moved.
 */
#include "monitor/sessiontrace.h"

#include "monitor/tracefile.h"

#include <QDir>
#include <QTemporaryFile>

namespace {

// Added on append and subtracted on a move, so both must count a record alike.
qsizetype heldBytes(const TraceRecord &record)
{
    return record.bytes.size() + record.note.size() + record.line.size() + qsizetype(sizeof(TraceRecord));
}

} // namespace

SessionTrace::SessionTrace(qsizetype memoryBudget) : m_memoryBudget(memoryBudget) {}

SessionTrace::~SessionTrace() = default;

void SessionTrace::append(const TraceRecord &record)
{
    m_memory.append(record);
    m_memoryBytes += heldBytes(record);
    // A lone record stays however large it is, and after an error no move is tried again.
    if (m_memoryBytes > m_memoryBudget && m_memory.size() > 1 && m_error.isEmpty())
        spillOldest();
}

void SessionTrace::spillOldest()
{
    if (!m_spill) {
        m_spill = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/cardtool-trace-XXXXXX.jsonl"));
        if (!m_spill->open()) {
            m_error = QStringLiteral("The trace cannot move older records to a temporary file: %1")
                          .arg(m_spill->errorString());
            return;
        }
    }
    // A sixteenth of the budget beyond it, by bytes: at least one record,
    // never the newest.
    const qsizetype wanted = m_memoryBytes - m_memoryBudget + m_memoryBudget / 16;
    // With a budget of 16 MiB passed by 100 bytes, wanted is 1 MiB and 100 bytes.
    qsizetype count = 0;
    qsizetype bytes = 0;
    while (count < m_memory.size() - 1 && bytes < wanted)
        bytes += heldBytes(m_memory.at(count++));
    // Line by line: the file's own buffer, not a copy of half the budget.
    bool written = m_spill->seek(m_spill->size());
    for (qsizetype i = 0; written && i < count; ++i) {
        const QByteArray line = TraceJsonLine(m_memory.at(i)) + '\n';
        written = m_spill->write(line) == line.size();
    }
    // Flushed because records() reads through a file handle of its own.
    if (!written || !m_spill->flush()) {
        // The records stay in memory: none is lost, the budget is passed.
        m_error = QStringLiteral("The trace cannot move older records to a temporary file: %1")
                      .arg(m_spill->errorString());
        return;
    }
    m_memory.remove(0, count);
    m_memoryBytes -= bytes;
    m_spilledCount += count;
}

QList<TraceRecord> SessionTrace::records() const
{
    QList<TraceRecord> all;
    all.reserve(size());
    if (m_spill && m_spilledCount > 0) {
        QFile file(m_spill->fileName());
        if (file.open(QIODevice::ReadOnly)) {
            // Lines that a failed move left behind are not counted: their records are still in
            // memory.
            while (!file.atEnd() && all.size() < m_spilledCount) {
                TraceRecord record;
                QString whatIsWrong;
                if (ParseTraceJsonLine(file.readLine(), &record, &whatIsWrong))
                    all.append(record);
            }
        }
    }
    all += m_memory;
    return all;
}
