/*
 * Writes a trace record by record, with optional cutting into pieces, or whole at once, and
 * gathers a trace file back into a list. In the streaming writer each line goes out through
 * writeLine(), which keeps the first error text. The calls come in the order open(),
 * writeHeader(), write() for each record, close(). The header is remembered on the way, because
 * cut() has to repeat it at the head of the next piece.
 */
#include "monitor/tracefile.h"

#include "monitor/tracefastline.h"
#include "monitor/tracereader.h"

#include <QFile>
#include <QFileInfo>

bool TraceFileWriter::open(const QString &path, OutputStream::Existing existing)
{
    m_error.clear();
    m_refusedPiece = false;
    m_recordsInPiece = 0;
    m_cuts = 0;
    // The first name is left out: the loop deals with the older pieces, and m_file.open() below
    // applies the same choice to the path itself.
    const QStringList pieces =
        m_rotation.maxBytes > 0 ? TracePieceNames(path, m_rotation.keep).mid(1) : QStringList();
    for (const QString &piece : pieces) {
        // exists() follows a link, so a link to nothing counts as absent; isSymLink() catches it,
        // and the name is still treated as taken.
        if (!QFileInfo::exists(piece) && !QFileInfo(piece).isSymLink())
            continue;
        QString reason;
        if (existing == OutputStream::Existing::Refuse) {
            m_refusedPiece = true;
            reason = QStringLiteral("the file exists");
        } else if (RotateOutputFiles(QStringList{piece}, &reason)) {
            continue; // a piece of the earlier trace, gone with it
        }
        m_error = QStringLiteral("cannot write the trace to %1: %2").arg(piece, reason);
        return false;
    }
    if (!m_file.open(path, existing)) {
        m_error = QStringLiteral("cannot write the trace to %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

bool TraceFileWriter::writeHeader(const TraceHeader &header)
{
    m_header = header;
    return writeLine(TraceHeaderJsonLine(header) + '\n');
}

bool TraceFileWriter::write(const TraceRecord &record)
{
    const QByteArray line = TraceJsonLine(record) + '\n';
    CrossCheckTraceLine(line, nullptr);
    // The cut comes before the record that would pass the limit: with maxBytes 1000 and 950
    // written, a line of 50 bytes still fits, one of 51 cuts first. A piece without records is
    // never cut, so a record larger than the limit is written all the same.
    if (m_rotation.maxBytes > 0 && m_recordsInPiece > 0 && m_file.isOpen()
        && m_file.written() + line.size() > m_rotation.maxBytes && !cut(record))
        return false;
    ++m_recordsInPiece;
    return writeLine(line);
}

namespace {

// A verdict that says where the trace was cut, at the time of the record
// that the cut came before; shown by the monitor whatever its options.
TraceRecord cutRecord(const TraceRecord &next, const QString &text)
{
    TraceRecord record;
    record.timeMs = next.timeMs;
    record.clockMs = next.clockMs;
    record.direction = TraceRecord::Direction::Verdict;
    record.note = text.toUtf8();
    record.line = record.note;
    return record;
}

} // namespace

// The closing verdict must be written before close(), and the rotation must run before open(): it
// moves the finished piece off the path, which is why open() can refuse an existing file there.
// The record itself is not written here; write() appends it to the new piece afterwards.
bool TraceFileWriter::cut(const TraceRecord &next)
{
    const QString path = m_file.path();
    const QString name = QFileInfo(path).fileName();
    const QString before = QFileInfo(TracePieceName(path, 1)).fileName();
    ++m_cuts;
    const QString cutHere = QStringLiteral("the trace is cut here (--trace-max): it goes on in %1").arg(name);
    if (!writeLine(TraceJsonLine(cutRecord(next, cutHere)) + '\n') || !close())
        return false;
    QString reason;
    if (!RotateOutputFiles(TracePieceNames(path, m_rotation.keep), &reason)) {
        m_error = QStringLiteral("cannot cut the trace %1: %2").arg(path, reason);
        return false;
    }
    if (!m_file.open(path, OutputStream::Existing::Refuse)) {
        m_error = QStringLiteral("cannot write the trace to %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // Header and cut verdicts go through writeLine() and are not counted, so the record that
    // caused the cut cannot cause another.
    m_recordsInPiece = 0;
    const QString goesOn = QStringLiteral("the trace goes on from %1 (cut %2 at --trace-max; %3 pieces before this "
                                          "are kept, the older removed)")
                               .arg(before)
                               .arg(m_cuts)
                               .arg(m_rotation.keep);
    return writeHeader(m_header) && writeLine(TraceJsonLine(cutRecord(next, goesOn)) + '\n');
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
    // next() returns false both at the end and at a bad line; only the error copied below tells
    // them apart.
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
    for (qsizetype i = 0; written && i < records.size(); ++i) {
        const QByteArray line = TraceJsonLine(records.at(i)) + '\n';
        CrossCheckTraceLine(line, nullptr);
        written = file.write(line);
    }
    // The close comes only after every write has succeeded, since with ReplaceAtClose it is the
    // close that puts the new file in the old one's place.
    written = written && file.close();
    if (!written)
        *error = QStringLiteral("cannot write the trace to %1: %2").arg(path, file.errorString());
    return written;
}
