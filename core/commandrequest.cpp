#include "core/commandrequest.h"

#include "core/messagetexts.h"

namespace {

// The lines of a box at CR LF; a lone CR or LF belongs to its line.
QList<QByteArray> LinesOf(const QByteArray &box)
{
    static const QByteArray lineEnd = QByteArrayLiteral("\r\n");
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = box.indexOf(lineEnd, start)) >= 0; start = end + lineEnd.size())
        lines << box.mid(start, end - start);
    lines << box.mid(start);
    return lines;
}

} // namespace

QByteArray CommandText(const CommandRequest &request, const QByteArray &DataSeparator)
{
    if (!request.entry)
        return {};
    QByteArray command(request.entry->code);
    switch (request.entry->source) {
    case ParameterSource::None:
        break;
    case ParameterSource::ParameterBox:
        command += request.parameter;
        break;
    case ParameterSource::WriteDataBox: {
        QByteArray data;
        for (qsizetype i = 0; i < request.tracks.size(); ++i) {
            if (i > 0)
                data += DataSeparator;
            data += request.tracks.at(i);
        }
        while (!data.isEmpty() && !DataSeparator.isEmpty() && data.endsWith(DataSeparator))
            data.chop(DataSeparator.size());
        command += data;
        break;
    }
    }
    return command;
}

bool RequestFromBoxes(const CatalogueEntry &entry, const QString &parameterText, const QString &writeDataText,
                      CommandRequest *request, QString *failure)
{
    CommandRequest made;
    made.entry = &entry;
    if (entry.source != ParameterSource::None) {
        const QString &boxText = entry.source == ParameterSource::WriteDataBox ? writeDataText : parameterText;
        QByteArray box;
        QString description;
        if (!EightBitText(boxText, &box, &description)) {
            if (failure)
                *failure = MessageTexts::confirmDataBox(description);
            return false;
        }
        if (entry.source == ParameterSource::ParameterBox)
            made.parameter = box;
        else
            made.tracks = LinesOf(box);
    }
    *request = made;
    return true;
}
