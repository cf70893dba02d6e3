#include "monitor/tracereader.h"

#include "monitor/tracejson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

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
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot be read: %2").arg(path, m_file.errorString());
        return false;
    }
    // The first line that is not blank is the header, or already a record.
    QByteArray line;
    switch (readLine(&line)) {
    case Line::End:
        return true;
    case Line::Fault:
        return false;
    case Line::Text:
        break;
    }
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
    QByteArray line;
    if (m_hasPending) {
        line = m_pending;
        m_pending.clear();
        m_hasPending = false;
        m_lineNumber = m_pendingLine;
    } else if (readLine(&line) != Line::Text) {
        return false;
    }
    QString whatIsWrong;
    if (ParseTraceJsonLine(line, record, &whatIsWrong))
        return true;
    QJsonObject object;
    const bool isObject = jsonObject(line, &object);
    if (isObject && IsTraceHeaderObject(object))
        return fail(QStringLiteral("a header record, which only the first line may hold"));
    if (!isObject && !line.endsWith('\n') && m_file.atEnd())
        return fail(QStringLiteral("cut off: the last line ends in the middle of a record (%1)").arg(whatIsWrong));
    return fail(whatIsWrong);
}

TraceReader::Line TraceReader::readLine(QByteArray *line)
{
    for (;;) {
        if (m_file.atEnd())
            return Line::End;
        // In pieces through one buffer: a line is held once, and a line
        // without end stops at the limit instead of filling the memory.
        line->clear();
        ++m_lineNumber;
        char piece[64 * 1024];
        for (;;) {
            const qint64 n = m_file.readLine(piece, sizeof piece);
            if (n < 0) {
                if (m_file.atEnd() && !line->isEmpty())
                    break;
                fail(QStringLiteral("cannot be read: %1").arg(m_file.errorString()));
                return Line::Fault;
            }
            line->append(piece, n);
            if (line->endsWith('\n') || m_file.atEnd())
                break;
            if (line->size() > LineLimit) {
                fail(QStringLiteral("a line longer than %1 bytes, which no record needs").arg(LineLimit));
                return Line::Fault;
            }
        }
        if (!line->trimmed().isEmpty())
            return Line::Text;
    }
}

bool TraceReader::fail(const QString &whatIsWrong)
{
    m_error = QStringLiteral("%1:%2: %3").arg(m_path).arg(m_lineNumber).arg(whatIsWrong);
    return false;
}
