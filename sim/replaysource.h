#pragma once

// The records of a recorded session, one at a time, for a replay: from a trace
// file (streamed, never held whole) or, in tests, from a list.

#include "monitor/tracereader.h"
#include "monitor/tracerecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ReplaySource {
public:
    virtual ~ReplaySource() = default;
    // The next record; false at the end (error() empty) or at a fault.
    virtual bool next(TraceRecord *record) = 0;
    virtual QString error() const = 0;
    // Where the record that next() gave last stands (the trace's line, from 1).
    virtual qint64 lineNumber() const = 0;
};

// Opens the session from its beginning, as often as asked (a replay by command
// reads it once more to find each command's answers); nullptr with *error
// when it cannot.
using ReplaySourceOpener = std::function<std::unique_ptr<ReplaySource>(QString *error)>;

class TraceFileSource : public ReplaySource {
public:
    // Opens the file; error() says why not.
    explicit TraceFileSource(const QString &path) { m_reader.open(path); }
    bool next(TraceRecord *record) override { return m_reader.next(record); }
    QString error() const override { return m_reader.error(); }
    qint64 lineNumber() const override { return m_reader.lineNumber(); }
    const TraceReader &reader() const { return m_reader; }

    static ReplaySourceOpener opener(const QString &path);

private:
    TraceReader m_reader;
};

class RecordListSource : public ReplaySource {
public:
    // Line numbers count from 2, after a header.
    explicit RecordListSource(QList<TraceRecord> records) : m_records(std::move(records)) {}
    bool next(TraceRecord *record) override
    {
        if (m_next >= m_records.size())
            return false;
        *record = m_records.at(m_next++);
        return true;
    }
    QString error() const override { return QString(); }
    qint64 lineNumber() const override { return m_next + 1; }

    static ReplaySourceOpener opener(const QList<TraceRecord> &records)
    {
        return [records](QString *) { return std::make_unique<RecordListSource>(records); };
    }

private:
    QList<TraceRecord> m_records;
    qsizetype m_next = 0;
};
