#include "tracewriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString phaseNote(const LineEvent &event)
{
    switch (event.phase) {
    case LineEvent::Phase::Command:
        return QStringLiteral("command attempt %1").arg(event.attempt);
    case LineEvent::Phase::DataAck:
        return QStringLiteral("takes up the announced data");
    case LineEvent::Phase::DataCheck:
        return QStringLiteral("data frame check");
    case LineEvent::Phase::Idle:
        break;
    }
    return QStringLiteral("receive handler");
}

} // namespace

bool TraceWriter::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    *error = QStringLiteral("cannot write the trace %1: %2").arg(path, m_file.errorString());
    return false;
}

void TraceWriter::write(const LineEvent &event)
{
    QJsonObject object;
    object.insert(QStringLiteral("t_ms"), event.timeMs);
    switch (event.kind) {
    case LineEvent::Kind::Sent:
    case LineEvent::Kind::Received:
        object.insert(QStringLiteral("dir"), event.kind == LineEvent::Kind::Sent ? QStringLiteral("SD") : QStringLiteral("RD"));
        object.insert(QStringLiteral("hex"), QString::fromLatin1(event.bytes.toHex(' ').toUpper()));
        object.insert(QStringLiteral("note"), phaseNote(event));
        break;
    case LineEvent::Kind::Verdict:
        object.insert(QStringLiteral("dir"), QStringLiteral("--"));
        object.insert(QStringLiteral("hex"), QString());
        object.insert(QStringLiteral("note"), event.text);
        break;
    }
    m_file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    m_file.write("\n");
    m_file.flush();
}
