#pragma once

// The trace of a session: every block sent and received and every verdict,
// kept apart from the monitor pane, so that neither Clear Monitor nor a full
// pane takes anything from it. It holds its newest records in memory; when
// they outgrow the memory budget, the oldest move to a temporary file, so a
// long session or a flood neither loses a record nor exhausts memory. They
// move a sixteenth of the budget at a time: each move is short, so the thread
// that appends (the window's, under a flood) is never held long.

#include "monitor/tracerecord.h"

#include <QList>
#include <QString>

#include <memory>

class QTemporaryFile;

class SessionTrace {
public:
    // Bytes of blocks and notes held in memory before the oldest go to the
    // temporary file.
    static constexpr qsizetype DefaultMemoryBudget = 16 * 1024 * 1024;

    explicit SessionTrace(qsizetype memoryBudget = DefaultMemoryBudget);
    ~SessionTrace();
    SessionTrace(const SessionTrace &) = delete;
    SessionTrace &operator=(const SessionTrace &) = delete;

    void append(const TraceRecord &record);
    qsizetype size() const { return m_spilledCount + m_memory.size(); }
    // Every record, oldest first.
    QList<TraceRecord> records() const;
    // How many are in memory now (the rest are in the temporary file).
    qsizetype recordsInMemory() const { return m_memory.size(); }
    // Why records stay in memory beyond the budget (the temporary file
    // failed); empty while all is well.
    QString error() const { return m_error; }

private:
    void spillOldest();

    qsizetype m_memoryBudget;
    QList<TraceRecord> m_memory;
    qsizetype m_memoryBytes = 0;
    std::unique_ptr<QTemporaryFile> m_spill;
    qsizetype m_spilledCount = 0;
    QString m_error;
};
