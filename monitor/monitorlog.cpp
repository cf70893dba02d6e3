#include "monitor/monitorlog.h"

#include "monitor/controlnames.h"
#include "monitor/convertcode.h"
#include "monitor/explainnote.h"
#include "monitor/monitorpane.h"

#include <QList>

#include <exception>

namespace SoftInfo {
const char SoftTitle[] = "Tamrel RVK/TQL/PJD/WY series product demo software";
const char SoftVersion[] = "Version 0.6 Beta";
const char SoftDate[] = "06/28/2000";
}

namespace {

const QByteArray lineBreak("\r\n");
const QByteArray noteIndent("   ");

QByteArray blanks(int count)
{
    return QByteArray(count, ' ');
}

// Where the next line break at or after `from` begins: CR LF, a lone CR or a
// lone LF, as the monitor box breaks its lines. -1 when there is none.
qsizetype nextLineBreak(const QByteArray &text, qsizetype from)
{
    const char *data = text.constData();
    for (qsizetype i = from; i < text.size(); ++i) {
        if (data[i] == '\r' || data[i] == '\n')
            return i;
    }
    return -1;
}

// The end of the break that begins at `at`.
qsizetype afterLineBreak(const QByteArray &text, qsizetype at)
{
    return text.at(at) == '\r' && at + 1 < text.size() && text.at(at + 1) == '\n' ? at + 2 : at + 1;
}

qsizetype countLineBreaks(const QByteArray &text)
{
    // Every LF, and every CR that no LF follows.
    qsizetype breaks = text.count('\n');
    for (qsizetype at = text.indexOf('\r'); at >= 0; at = text.indexOf('\r', at + 1)) {
        if (at + 1 >= text.size() || text.at(at + 1) != '\n')
            ++breaks;
    }
    return breaks;
}

} // namespace

MonitorLog::MonitorLog(MonitorPane &pane) : m_pane(pane) {}

// Runs one action of the log on the pane, and once more when it fails; a
// second failure ends the write. The pane is never emptied for it.
template <typename Action>
bool MonitorLog::runAction(Action action)
{
    for (int turn = 0; turn < 2; ++turn) {
        try {
            action();
            return true;
        } catch (const std::exception &) {
        }
    }
    return false;
}

void MonitorLog::ShowMonitor(const QByteArray &Source, const QByteArray &Mode)
{
    if (keepsEntries()) {
        if (Mode.isEmpty()) {
            m_history.appendNote(Source);
        } else {
            // A marked line written directly, in the mode of the moment.
            bool ascii = false;
            runAction([&] { ascii = m_pane.isAsciiSelected(); });
            m_history.appendNote(Mode + ConvertCode(Source, ascii ? QByteArray("ASCII") : QByteArray("HEX")));
        }
    }
    writeLine(Source, Mode);
}

void MonitorLog::writeLine(const QByteArray &Source, const QByteArray &Mode)
{
    if (!Mode.isEmpty()) {
        writeBlock(QByteArray(), Mode, Source, {});
        return;
    }
    // A note is written as it is, so CR LF inside it starts new lines.
    QByteArray line;
    if (runAction([&] { line = lineBreak + Source; }))
        append(line);
}

void MonitorLog::showTraceRecord(const TraceRecord &record)
{
    if (keepsEntries()) {
        bool ascii = false;
        if (record.direction == TraceRecord::Direction::Sent || record.direction == TraceRecord::Direction::Received)
            runAction([&] { ascii = m_pane.isAsciiSelected(); });
        m_history.appendRecord(record, ascii);
    }
    if (record.direction == TraceRecord::Direction::Step) {
        // A step's marker, which only a trace shown again holds: a line of its
        // own, and with Explain how the step missed. Not a block: the gaps
        // between blocks stay as they are.
        if (!record.step)
            return;
        writeLine(StepMarkerLine(*record.step), QByteArray());
        QList<QByteArray> problems;
        for (const QString &problem : record.step->problems)
            problems << problem.toLatin1();
        if (m_options.explain)
            writeNoteLines(problems);
        return;
    }
    const QList<QByteArray> note = m_options.explain && !record.note.isEmpty() ? record.note.split('\n')
                                                                               : QList<QByteArray>();
    if (record.direction == TraceRecord::Direction::Verdict) {
        if (!record.line.isEmpty())
            writeLine(record.line, QByteArray());
        writeNoteLines(note);
        // The line of the failed step's end (its note, or its last block).
        if (record.failed) {
            runAction([&] { m_pane.markLastLineFailed(); });
            if (keepsEntries())
                m_history.markLastFailed();
        }
        return;
    }
    // A hidden block is no block of the monitor's: the gap counts from the one shown before.
    if (!m_filter.shows(record.direction == TraceRecord::Direction::Sent, record.bytes, FramingSettings()))
        return;
    const QByteArray stamp = stampFor(record.timeMs, record.clockMs);
    writeBlock(stamp, record.direction == TraceRecord::Direction::Sent ? QByteArray("SD:") : QByteArray("RD:"),
               record.bytes, note);
}

// The gap counts from the block before whether or not times are shown, so
// that they are right from the moment they are turned on.
QByteArray MonitorLog::stampFor(qint64 timeMs, int clockMs)
{
    // No gap (blanks) for the first block and for a time that goes back;
    // with both times from 0 up the difference never overflows.
    const qint64 gap = m_previousBlockMs < 0 || timeMs < m_previousBlockMs ? -1 : timeMs - m_previousBlockMs;
    m_previousBlockMs = timeMs;
    return m_options.timestamps ? TimestampText(clockMs, gap) : QByteArray();
}

bool MonitorLog::writeBlock(const QByteArray &stamp, const QByteArray &prefix, const QByteArray &block,
                            const QList<QByteArray> &noteLines)
{
    bool ascii = m_forcedAscii == 1;
    if (m_forcedAscii < 0 && !runAction([&] { ascii = m_pane.isAsciiSelected(); }))
        return false;
    QByteArray line;
    if (!runAction([&] {
            // A HEX pair and its blank take three characters.
            const qsizetype fits = ascii ? MaxBlockTextLength : (MaxBlockTextLength + 1) / 3;
            const qsizetype shown = qMin(block.size(), fits);
            const QByteArray mode = ascii ? QByteArray("ASCII") : QByteArray("HEX");
            const QByteArray part = shown < block.size() ? block.left(shown) : block;
            line = lineBreak + stamp + prefix
                + (ascii && m_options.controlNames ? NameControlCharacters(part) : ConvertCode(part, mode));
            if (shown < block.size())
                line += lineBreak + blockCutNote(block.size(), shown);
            for (const QByteArray &note : noteLines)
                line += lineBreak + noteIndent + note;
        }))
        return false;
    append(line);
    return true;
}

void MonitorLog::writeNoteLines(const QList<QByteArray> &noteLines)
{
    if (noteLines.isEmpty())
        return;
    QByteArray line;
    for (const QByteArray &note : noteLines)
        line += lineBreak + noteIndent + note;
    append(line);
}

void MonitorLog::append(const QByteArray &line)
{
    const qsizetype breaks = countLineBreaks(line);
    const qsizetype capacity = m_pane.capacity();
    // A line that no pane of this size can hold is left out; the pane keeps
    // what it has.
    if (capacity >= 0 && line.size() > capacity)
        return;
    bool overCapacity = false;
    if (!runAction([&] { overCapacity = capacity >= 0 && m_pane.textLength() + line.size() > capacity; }))
        return;
    bool held = false;
    runAction([&] { held = m_pane.isHeld(); });
    if (!held)
        m_heldWithoutRoom = false;
    // Held with nothing above the view to drop: the pane takes lines beyond
    // the line bound up to its capacity; beyond that they wait in the history.
    if (held && m_heldWithoutRoom && m_historyKept) {
        if (overCapacity) {
            m_linesLeftOut += breaks;
            m_pane.noteLinesWaiting(breaks);
            return;
        }
    } else if (overCapacity || m_lineBreaks + breaks + 1 > m_maximumLines) {
        if (!makeRoom(line, breaks, false) && held) {
            m_heldWithoutRoom = true;
            if (overCapacity && m_historyKept) {
                m_linesLeftOut += breaks;
                m_pane.noteLinesWaiting(breaks);
                return;
            }
        }
    }

    for (int turn = 0; turn < 2; ++turn) {
        // The length, not the text: appending must not cost more as the monitor fills.
        if (!runAction([&] {
                const qsizetype end = m_pane.textLength();
                if (m_foreignLength < 0)
                    m_foreignLength = end; // what the pane held before the log wrote
                if (keepsEntries() && !m_history.hasForeignText())
                    m_history.setForeignText(m_pane.text().left(end));
                m_pane.setCaretPosition(end);
            }))
            return;
        try {
            m_pane.insertAtCaret(line);
            m_lineBreaks += breaks;
            if (keepsEntries())
                m_history.addLinesToLast(breaks);
            return;
        } catch (const std::exception &) {
        }
        // The pane refused by a measure of its own: the oldest lines make room.
        if (turn == 0 && !makeRoom(line, breaks, true) && held && m_historyKept) {
            m_heldWithoutRoom = true;
            m_linesLeftOut += breaks;
            m_pane.noteLinesWaiting(breaks);
            return;
        }
    }
}

bool MonitorLog::makeRoom(const QByteArray &line, qsizetype breaksInLine, bool paneRefused)
{
    QByteArray text;
    qsizetype held = -1;
    try {
        text = m_pane.text();
        held = m_pane.heldStart();
    } catch (const std::exception &) {
        return false;
    }
    // While the view is held the cut stands at the break before its first line at the latest.
    const qsizetype lastCut = held < 0 ? text.size() : held - 1 - (held >= 2 && text.at(held - 2) == '\r' && text.at(held - 1) == '\n' ? 1 : 0);
    // What the pane held before the log's first line (the start-up text) is
    // counted once; from then on the log's own count is the pane's.
    if (!m_lineBreaksCounted) {
        m_lineBreaks += countLineBreaks(text.left(qMax<qsizetype>(0, m_foreignLength)));
        m_lineBreaksCounted = true;
    }
    const qsizetype totalBreaks = m_lineBreaks;
    const qsizetype lines = totalBreaks + 1;

    // By the line bound: down to seven eighths of it, so that dropping (which
    // rewrites the pane's front) happens once in many lines, not for each.
    qsizetype dropLines = 0;
    if (lines + breaksInLine > m_maximumLines)
        dropLines = lines + 1 + breaksInLine - (m_maximumLines - m_maximumLines / 8);
    // By the pane's capacity: room for the line and a quarter of the pane.
    qsizetype freeChars = 0;
    const qsizetype capacity = m_pane.capacity();
    if (capacity >= 0 && text.size() + line.size() > capacity)
        freeChars = qMax(text.size() + line.size() + 64 - capacity, text.size() / 4);
    if (paneRefused)
        freeChars = qMax(freeChars, qMax(line.size(), text.size() / 4));
    if (dropLines <= 0 && freeChars <= 0)
        return true;

    // The cut stands at a line break, which stays to begin the first kept line.
    qsizetype cut = 0;
    qsizetype droppedLines = 0;
    while (cut < text.size() && (droppedLines < dropLines || cut < freeChars)) {
        const qsizetype at = nextLineBreak(text, droppedLines == 0 ? 0 : afterLineBreak(text, cut));
        const qsizetype next = at < 0 ? text.size() : at;
        if (next > lastCut)
            break;
        cut = next;
        ++droppedLines;
    }
    if (droppedLines == 0)
        return false;

    // The note of an earlier drop is one of the lines that go now.
    const bool hadNote = m_droppedLines > 0 && text.startsWith(droppedLinesNote(m_droppedLines));
    qsizetype droppedTotal = m_droppedLines + droppedLines - (hadNote ? 1 : 0);
    QByteArray note = droppedLinesNote(droppedTotal);
    // The note needs room too; in a pane too small for it and the line, it is left out.
    while (capacity >= 0 && cut < text.size() && note.size() + (text.size() - cut) + line.size() > capacity) {
        const qsizetype at = nextLineBreak(text, afterLineBreak(text, cut));
        if ((at < 0 ? text.size() : at) > lastCut)
            break;
        cut = at < 0 ? text.size() : at;
        ++droppedLines;
        note = droppedLinesNote(++droppedTotal);
    }
    if (capacity >= 0 && note.size() + (text.size() - cut) + line.size() > capacity)
        note.clear();
    // The breaks that ended the dropped lines go, all but the one at the cut.
    const qsizetype keptBreaks = cut >= text.size() ? 0 : totalBreaks - (droppedLines - 1);
    // Let go of the copy first, so that the pane changes its own text in place.
    text = QByteArray();
    try {
        m_pane.replaceFront(cut, note);
    } catch (const std::exception &) {
        return false;
    }
    m_droppedLines = droppedTotal;
    m_lineBreaks = keptBreaks;
    return true;
}

void MonitorLog::catchUp()
{
    // Nothing waits, and the pane is within its bound: nothing to do.
    if (m_linesLeftOut == 0 && m_lineBreaks + 1 <= m_maximumLines)
        return;
    m_linesLeftOut = 0;
    m_heldWithoutRoom = false;
    redraw();
}

void MonitorLog::setViewOptions(const MonitorViewOptions &options)
{
    const bool changed = options.timestamps != m_options.timestamps || options.explain != m_options.explain
                         || options.controlNames != m_options.controlNames;
    m_options = options;
    if (changed)
        redraw();
}

void MonitorLog::setFilter(const MonitorFilter &filter)
{
    const bool changed = filter.hideHandshake != m_filter.hideHandshake || filter.direction != m_filter.direction;
    m_filter = filter;
    if (changed)
        redraw();
}

void MonitorLog::setHistoryKept(bool kept)
{
    m_historyKept = kept;
    m_history.setMaximumEntries(m_maximumLines);
    if (!kept)
        m_history.clear();
}

void MonitorLog::redraw()
{
    // Nothing was written since the pane was last emptied: nothing to draw again.
    if (!m_historyKept || !m_history.hasForeignText())
        return;
    m_redrawing = true;
    const qsizetype forgotten = m_history.forgottenLines();
    const QByteArray start = forgotten > 0 ? droppedLinesNote(forgotten) : m_history.foreignText();
    if (!runAction([&] { m_pane.replaceAll(start); })) {
        m_redrawing = false;
        return;
    }
    m_lineBreaks = 0;
    m_lineBreaksCounted = false;
    m_foreignLength = -1;
    m_droppedLines = forgotten;
    m_previousBlockMs = -1;
    m_linesLeftOut = 0;
    m_heldWithoutRoom = false;
    for (const MonitorEntry &entry : m_history.entries()) {
        if (entry.kind == MonitorEntry::Kind::Note) {
            writeLine(entry.text, QByteArray());
        } else {
            m_forcedAscii = entry.ascii ? 1 : 0;
            showTraceRecord(entry.record);
            m_forcedAscii = -1;
        }
        if (entry.failed)
            runAction([&] { m_pane.markLastLineFailed(); });
    }
    m_redrawing = false;
}

void MonitorLog::showAsciiBanner()
{
    ShowMonitor(asciiBanner(), QByteArray());
}

void MonitorLog::showHexBanner()
{
    ShowMonitor(hexBanner(), QByteArray());
}

void MonitorLog::showAboutBanner()
{
    ShowMonitor(aboutBanner(), QByteArray());
}

bool MonitorLog::clear(QString *error)
{
    try {
        m_pane.replaceAll(QByteArray());
        m_lineBreaks = 0;
        m_lineBreaksCounted = true;
        m_foreignLength = 0;
        m_droppedLines = 0;
        m_history.clear();
        return true;
    } catch (const std::exception &failure) {
        if (error)
            *error = QString::fromLocal8Bit(failure.what());
        return false;
    }
}

QByteArray MonitorLog::droppedLinesNote(qsizetype lines)
{
    return noteIndent + '<' + QByteArray::number(lines) + (lines == 1 ? " older line dropped>" : " older lines dropped>");
}

QByteArray MonitorLog::blockCutNote(qsizetype blockBytes, qsizetype shownBytes)
{
    return noteIndent + '<' + QByteArray::number(blockBytes) + " bytes: the first " + QByteArray::number(shownBytes)
        + " shown, " + QByteArray::number(blockBytes - shownBytes) + " left out>";
}

QByteArray MonitorLog::asciiBanner()
{
    return QByteArray(12, '-') + "Next ASCII Mode" + QByteArray(16, '-');
}

QByteArray MonitorLog::hexBanner()
{
    return QByteArray(12, '-') + "Next HEX Mode" + QByteArray(17, '-');
}

QByteArray MonitorLog::aboutBanner()
{
    const QByteArray rule(42, '=');
    const QList<QByteArray> lines = {
        rule,
        blanks(3) + SoftInfo::SoftTitle,
        blanks(10) + SoftInfo::SoftVersion + "    Date:" + SoftInfo::SoftDate,
        blanks(8) + "All rights held by Tamrel" + blanks(3),
        blanks(8) + "RVK-2xx/RVK-3xx series" + blanks(7),
        blanks(8) + "TQL-2xx/TQL-3xx series" + blanks(7),
        blanks(8) + "FJ-6xx-3062/FJ-1xx-3062 series",
        blanks(8) + "WY-2xx series" + blanks(12),
        blanks(8) + "PJD-3xxN/6xxN series" + blanks(5),
        rule,
    };
    return lines.join(lineBreak);
}
