#pragma once

// The one way to write to the communication monitor: every block sent ("SD:")
// or received ("RD:") on a line of its own, in HEX or ASCII, and unmarked notes.
//
// The monitor is a bounded view of the session (the trace keeps everything):
// a block whose text would pass MaxBlockTextLength shows its start and a note
// of what was left out, and the pane keeps at most maximumLines() lines, the
// oldest going first with a note at the top that says how many went. The
// monitor never empties itself.
//
// The port session writes each block and verdict as its record. With the view
// options off, a block's line is exactly what ShowMonitor writes for it and
// a verdict writes nothing; Timestamps puts the time of day and the gap since
// the block before in front of each block's line, Explain writes an indented
// note below each block and verdict. The line that ends a failed step is
// marked in the pane (MonitorPane::markLastLineFailed).

#include "monitor/blockclock.h"
#include "monitor/monitorfilter.h"
#include "monitor/monitorhistory.h"
#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "monitor/tracerecord.h"

#include <QByteArray>
#include <QList>

class MonitorPane;

// The window texts of the About banner and the window title.
namespace SoftInfo {
extern const char SoftTitle[];
extern const char SoftVersion[];
extern const char SoftDate[];
}

struct MonitorViewOptions {
    bool timestamps = false;
    bool explain = false;
    // ASCII lines name their control characters ("<ENQ>"; controlnames.h).
    bool controlNames = false;
};

class MonitorLog {
public:
    // The longest text of one block that the monitor shows.
    static constexpr qsizetype MaxBlockTextLength = 64 * 1024;
    static constexpr qsizetype DefaultMaximumLines = 100000;

    explicit MonitorLog(MonitorPane &pane);

    // Writes CR LF and the line at the end of the monitor: the prefix and the
    // text converted by the current mode, or, with an empty prefix, the text as
    // it is. When an action of the pane fails it is repeated once; when the
    // pane is full the oldest lines make room.
    void ShowMonitor(const QByteArray &Source, const QByteArray &Mode);

    // A record of the session or of a saved trace: the block's line, or the
    // verdict's line of its own, and the record's note when explaining; a
    // step's marker of a run's trace as a line of its own. A verdict that
    // failed marks the line it ends. The live monitor writes each event
    // through its one record (monitor/eventrecord.h), so a trace shown again
    // reads as the session did.
    void showTraceRecord(const TraceRecord &record);

    void showAsciiBanner();  // optASCII_Click
    void showHexBanner();    // optHEX_Click
    void showAboutBanner();  // menAboutSoftware_Click
    // cmdClearMonitor_Click; false, with *error, when the pane could not be
    // emptied (the window shows it in the failure box).
    bool clear(QString *error = nullptr);

    static QByteArray asciiBanner();
    static QByteArray hexBanner();
    static QByteArray aboutBanner();

    // A change of the view options or the filter draws the monitor again
    // from its history when it keeps one; else it applies from now on.
    MonitorViewOptions viewOptions() const { return m_options; }
    void setViewOptions(const MonitorViewOptions &options);
    // The blocks that the monitor leaves out (none by default).
    MonitorFilter filter() const { return m_filter; }
    void setFilter(const MonitorFilter &filter);

    // Keeps what it was given since it was last emptied (monitorhistory.h),
    // each record with its note, so that the monitor can be drawn again.
    void setHistoryKept(bool kept);
    bool isHistoryKept() const { return m_historyKept; }
    // The monitor drawn again from its history with the options now in force:
    // each block in the mode it came in, the notes and banners in their
    // places, the lines of a failed step marked again. Nothing without a history.
    void redraw();
    qsizetype maximumLines() const { return m_maximumLines; }
    // At least 2: the note on dropped lines and one more.
    void setMaximumLines(qsizetype lines)
    {
        m_maximumLines = qMax<qsizetype>(2, lines);
        m_history.setMaximumEntries(m_maximumLines);
    }
    // The time of day of the engine's clock, for the timestamps.
    BlockClock &blockClock() { return m_blockClock; }

    // Lines that the pane could not take while the reader held the view
    // still: the lines in view stay, and what did not fit waits in the
    // history. catchUp() draws the monitor again with them, within the
    // line bound, once the view follows again.
    qsizetype linesLeftOut() const { return m_linesLeftOut; }
    void catchUp();

    // The note at the top after older lines went.
    static QByteArray droppedLinesNote(qsizetype lines);
    // The note below a block shown only in part.
    static QByteArray blockCutNote(qsizetype blockBytes, qsizetype shownBytes);

private:
    template <typename Action>
    bool runAction(Action action);
    // ShowMonitor without keeping the line in the history.
    void writeLine(const QByteArray &Source, const QByteArray &Mode);
    bool keepsEntries() const { return m_historyKept && !m_redrawing; }
    // CR LF, the stamp, the prefix, the block converted by the mode (its start
    // when too long), and the note lines, as one text.
    bool writeBlock(const QByteArray &stamp, const QByteArray &prefix, const QByteArray &block,
                    const QList<QByteArray> &noteLines);
    void writeNoteLines(const QList<QByteArray> &noteLines);
    // Puts a line (beginning with CR LF) at the end, making room first.
    void append(const QByteArray &line);
    // Drops the oldest lines so that the line fits the bounds; while the
    // view is held only those above it. False when nothing could go.
    bool makeRoom(const QByteArray &line, qsizetype breaksInLine, bool paneRefused);
    QByteArray stampFor(qint64 timeMs, int clockMs);

    MonitorPane &m_pane;
    MonitorViewOptions m_options;
    MonitorFilter m_filter;
    qsizetype m_maximumLines = DefaultMaximumLines;
    BlockClock m_blockClock;
    qint64 m_previousBlockMs = -1;
    // Line breaks in the pane: the log's own writes, and what the pane held
    // before them once it has been counted.
    qsizetype m_lineBreaks = 0;
    bool m_lineBreaksCounted = false;
    qsizetype m_foreignLength = -1; // the pane's length at the log's first line
    qsizetype m_droppedLines = 0; // the number the note at the top shows
    MonitorHistory m_history;
    bool m_historyKept = false;
    bool m_redrawing = false;
    int m_forcedAscii = -1; // while drawing again: the mode of the record, 1 for ASCII
    qsizetype m_linesLeftOut = 0;
    bool m_heldWithoutRoom = false; // held, and nothing above the view left to drop
};
