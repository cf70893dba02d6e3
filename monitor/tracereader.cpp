/*
 * Reads a trace one record at a time from a buffer that is refilled in pieces. open() has to read
 * the first line that is not blank to see whether it is a header; if not, the line waits in
 * m_pending for the first next(). next() tries the writer's own form first and falls back to the
 * general JSON reader. The pointers that readLine() hands out lead into m_piece or m_longLine and
 * hold only until its next call. After a fault next() returns nothing more until the file is
 * opened again.
 */
#include "monitor/tracereader.h"

#include "monitor/tracefastline.h"
#include "monitor/tracejson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstring>
#include <utility>

namespace {

// The object of a line, when it is one.
bool jsonObject(const QByteArray &line, QJsonObject *object)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

} // namespace

bool TraceReader::open(const QString &path)
{
    m_file.close();
    m_path = path;
    m_file.setFileName(path);
    m_hasHeader = false;
    m_header = TraceHeader();
    m_hasPending = false;
    m_lineNumber = 0;
    m_error.clear();
    m_piece.resize(0);
    m_piecePos = 0;
    m_longLine = QByteArray();
    m_readFault = false;
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot be read: %2").arg(path, m_file.errorString());
        return false;
    }
    // The first line that is not blank is the header, or already a record.
    const char *begin = nullptr;
    const char *end = nullptr;
    switch (readLine(&begin, &end)) {
    // A file that is empty or holds only blank lines is a trace without header and records, not a
    // fault.
    case Line::End:
        return true;
    case Line::Fault:
        return false;
    case Line::Text:
        break;
    }
    const QByteArray line(begin, end - begin);
    QJsonObject object;
    if (jsonObject(line, &object) && IsTraceHeaderObject(object)) {
        QString whatIsWrong;
        if (!ParseTraceHeader(object, &m_header, &whatIsWrong))
            return fail(whatIsWrong);
        m_hasHeader = true;
        return true;
    }
    m_pending = line;
    m_pendingLine = m_lineNumber;
    m_hasPending = true;
    return true;
}

bool TraceReader::next(TraceRecord *record)
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return false;
    const char *begin = nullptr;
    const char *end = nullptr;
    if (m_hasPending) {
        // The pointers lead into m_pending itself, so it may be released only after the line has
        // been parsed or copied.
        begin = m_pending.constData();
        end = begin + m_pending.size();
        m_hasPending = false;
        m_lineNumber = m_pendingLine;
    } else if (readLine(&begin, &end) != Line::Text) {
        return false;
    }
    // Nearly every line is the writer's own: read straight into the record.
    if (ParseWrittenTraceLine(begin, end, &m_scratch)) {
        CrossCheckTraceLine(QByteArray::fromRawData(begin, end - begin), &m_scratch);
        // The fast path fills m_scratch because a refused line leaves its target undefined.
        // Swapping hands the result over without a copy and leaves the caller's old record to be
        // overwritten next time.
        std::swap(*record, m_scratch);
        m_pending = QByteArray();
        return true;
    }
    const QByteArray line(begin, end - begin);
    m_pending = QByteArray();
    QString whatIsWrong;
    if (ParseTraceJsonLine(line, record, &whatIsWrong))
        return true;
    QJsonObject object;
    // The line has already failed; it is parsed again only to find a better message than the
    // general one.
    const bool isObject = jsonObject(line, &object);
    if (isObject && IsTraceHeaderObject(object))
        return fail(QStringLiteral("a header record, which only the first line may hold"));
    // All three signs are needed: no whole object, no LF, and nothing left in the file, as when
    // the text stops at {"time":12. A faulty but complete object in the last line gets the plain
    // message.
    if (!isObject && !line.endsWith('\n') && atEnd())
        return fail(QStringLiteral("cut off: the last line ends in the middle of a record (%1)").arg(whatIsWrong));
    return fail(whatIsWrong);
}

bool TraceReader::readPiece()
{
    // Made full size for the read and then cut to what arrived. False means either the end or a
    // fault, so callers look at m_readFault to tell which.
    m_piece.resize(PieceBytes);
    const qint64 n = m_file.read(m_piece.data(), PieceBytes);
    m_piece.resize(qMax<qint64>(n, 0));
    m_piecePos = 0;
    m_readFault = n < 0;
    return n > 0;
}

TraceReader::Line TraceReader::readLine(const char **begin, const char **end)
{
    // A line over the end of a piece is gathered on its own; once it is
    // taken, a long one gives its memory back.
    if (m_longLine.capacity() > 2 * PieceBytes)
        m_longLine = QByteArray();
    for (;;) {
        const bool more = m_piecePos < m_piece.size() || readPiece();
        if (!more && !m_readFault)
            return Line::End;
        // Counted before the fault check, so that the message names the line that could not be
        // read.
        ++m_lineNumber;
        if (m_readFault) {
            fail(QStringLiteral("cannot be read: %1").arg(m_file.errorString()));
            return Line::Fault;
        }
        m_longLine.resize(0);
        bool inPiece = true;
        for (;;) {
            const char *from = m_piece.constData() + m_piecePos;
            const qsizetype left = m_piece.size() - m_piecePos;
            const char *newline = static_cast<const char *>(std::memchr(from, '\n', size_t(left)));
            if (newline) {
                // The length includes the LF. With a piece "ab\ncd", the first line is handed out
                // in place as three bytes; "cd" goes to m_longLine and waits for the next piece.
                const qsizetype length = newline + 1 - from;
                m_piecePos += length;
                if (inPiece) {
                    *begin = from;
                    *end = newline + 1;
                } else {
                    m_longLine.append(from, length);
                }
                break;
            }
            m_longLine.append(from, left);
            m_piecePos = m_piece.size();
            inPiece = false;
            // Checked after each piece without an LF, so a file with no line breaks at all cannot
            // fill the memory: the gathered text passes the limit by one piece at most.
            if (m_longLine.size() > LineLimit) {
                fail(QStringLiteral("a line longer than %1 bytes, which no record needs").arg(LineLimit));
                return Line::Fault;
            }
            if (!readPiece()) {
                if (m_readFault) {
                    fail(QStringLiteral("cannot be read: %1").arg(m_file.errorString()));
                    return Line::Fault;
                }
                break; // the last line, without its LF
            }
        }
        // Set only after the last append(), which may move the text in memory.
        if (!inPiece) {
            *begin = m_longLine.constData();
            *end = *begin + m_longLine.size();
        }
        // A blank line is skipped by the outer loop but has been counted, so line numbers match
        // those of an editor.
        bool blank = true;
        for (const char *p = *begin; p != *end && blank; ++p)
            blank = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f';
        if (!blank)
            return Line::Text;
    }
}

bool TraceReader::fail(const QString &whatIsWrong)
{
    // Returns false every time, so that callers can report a fault and leave in one statement.
    m_error = QStringLiteral("%1:%2: %3").arg(m_path).arg(m_lineNumber).arg(whatIsWrong);
    return false;
}
