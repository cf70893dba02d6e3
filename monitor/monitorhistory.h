#pragma once

// What the monitor was given since it was last emptied, so that it can be
// drawn again when a view option changes (the filter, Timestamps, Explain,
// control characters by name): each record with the mode, HEX or ASCII, that
// was selected when it came, and each unmarked note (the mode banners, the
// About banner, port notes) in its place, with the text that the pane held
// before the first of them (the start-up text). A record that the filter
// hid is kept too, so that turning the filter off brings it back.
//
// It is bounded like the pane: beyond a number of entries or of bytes the
// oldest go, and the lines they took are counted, so that the monitor drawn
// again says how many older lines it no longer has.

#include "monitor/tracerecord.h"

#include <QByteArray>
#include <QList>

struct MonitorEntry {
    enum class Kind {
        Record, // a block, a verdict or a step's marker
        Note,   // an unmarked text, written as it is
    };
    Kind kind = Kind::Note;
    TraceRecord record; // Record
    QByteArray text;    // Note
    bool ascii = false; // Record: ASCII was selected when it came
    bool failed = false; // its last line was marked as the end of a failed step
    qsizetype lines = 0; // the lines it took in the monitor when it came
};

class MonitorHistory {
public:
    static constexpr qsizetype DefaultMaximumBytes = 8 * 1024 * 1024;

    explicit MonitorHistory(qsizetype maximumEntries = 100000, qsizetype maximumBytes = DefaultMaximumBytes);

    void appendRecord(const TraceRecord &record, bool ascii);
    void appendNote(const QByteArray &text);
    // The lines that the newest entry took in the monitor (0 when hidden).
    void addLinesToLast(qsizetype lines);
    void markLastFailed();

    // What the pane held before the first entry; kept once (and emptied
    // when the entries after it go).
    void setForeignText(const QByteArray &text) { m_foreign = text; m_foreignKept = true; }
    bool hasForeignText() const { return m_foreignKept; }
    QByteArray foreignText() const { return m_foreign; }

    const QList<MonitorEntry> &entries() const { return m_entries; }
    // The lines of the entries (and the foreign text) that went for the bounds.
    qsizetype forgottenLines() const { return m_forgottenLines; }
    void clear();

    void setMaximumEntries(qsizetype entries) { m_maximumEntries = qMax<qsizetype>(1, entries); }

private:
    void append(MonitorEntry entry);
    static qsizetype bytesOf(const MonitorEntry &entry);

    QList<MonitorEntry> m_entries;
    qsizetype m_bytes = 0;
    qsizetype m_maximumEntries;
    qsizetype m_maximumBytes;
    qsizetype m_forgottenLines = 0;
    QByteArray m_foreign;
    bool m_foreignKept = false;
};
