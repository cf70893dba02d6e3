/*
 * Turns the settings of a recording into the first line of a trace, and back. The writer leaves
 * out what is not known, and the reader lets a missing key keep its default; only "format" and
 * "version" are required. The reader checks these two before the rest and collects into a local
 * header, so the caller's header changes only when the whole object is good.
 */
#include "monitor/traceheader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

#ifndef CARDTOOL_VERSION
// Must be a string literal, because current() joins it to "cardtool " at compile time. Without a
// definition from the build the tool reads "cardtool unknown".
#define CARDTOOL_VERSION "unknown"
#endif

namespace {

const char FormatName[] = "cardtool-trace";

// A Latin-1 text as a JSON string, with the escapes JSON needs.
QByteArray jsonString(const QByteArray &text)
{
    // QJsonDocument holds an array or an object at the top, not a bare string. So the text goes in
    // as the only element, and the brackets are cut from the result: ["a\"b"] becomes "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromLatin1(text)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without [ and ]
}

} // namespace

TraceHeader TraceHeader::current(const LineSettings &line, int bccMode)
{
    TraceHeader header;
    header.line = line;
    header.bccMode = bccMode;
    header.tool = QByteArrayLiteral("cardtool " CARDTOOL_VERSION);
    return header;
}

QByteArray TraceHeaderJsonLine(const TraceHeader &header)
{
    // The keys in the order a person reads them, not QJsonObject's sorted order.
    QByteArray line = "{\"format\":\"" + QByteArray(FormatName) + "\",\"version\":" + QByteArray::number(header.version);
    if (header.line)
        line += ",\"line\":" + jsonString(header.line->text());
    // 0 is a real mode and is written; only the -1 for "not known" leaves the key out.
    if (header.bccMode >= 0)
        line += ",\"bcc\":" + QByteArray::number(header.bccMode);
    if (!header.tool.isEmpty())
        line += ",\"tool\":" + jsonString(header.tool);
    if (!header.device.isEmpty()) {
        // Not through jsonString(): the device name is a QString and may hold characters outside
        // Latin-1.
        const QByteArray array = QJsonDocument(QJsonArray{header.device}).toJson(QJsonDocument::Compact);
        line += ",\"device\":" + array.mid(1, array.size() - 2);
    }
    line += '}';
    return line;
}

bool IsTraceHeaderObject(const QJsonObject &object)
{
    return object.contains(QLatin1String("format"));
}

bool ParseTraceHeader(const QJsonObject &object, TraceHeader *header, QString *whatIsWrong)
{
    if (object.value(QLatin1String("format")).toString() != QLatin1String(FormatName)) {
        *whatIsWrong = QStringLiteral("not a cardtool trace: \"format\" is not \"%1\"").arg(QLatin1String(FormatName));
        return false;
    }
    TraceHeader parsed;
    const QJsonValue version = object.value(QLatin1String("version"));
    // A value that is no number gives 0 here, so isDouble() is asked as well. 1.5 fails the floor
    // test, and the upper bound keeps the conversion to int in range. A version of 2 passes this
    // check and gets the message about a newer format below.
    const double number = version.toDouble();
    if (!version.isDouble() || std::floor(number) != number || number < 1 || number > 1e9) {
        *whatIsWrong = version.isUndefined() ? QStringLiteral("the header has no \"version\"")
                                             : QStringLiteral("the header's \"version\" is not a whole number from 1");
        return false;
    }
    parsed.version = int(number);
    if (parsed.version > TraceHeader::CurrentVersion) {
        *whatIsWrong = QStringLiteral("trace format version %1 is newer than this program reads (%2)")
                           .arg(parsed.version)
                           .arg(TraceHeader::CurrentVersion);
        return false;
    }
    const QJsonValue line = object.value(QLatin1String("line"));
    // Only a missing key is undefined. "line":null is present, is not a string, and is refused;
    // the other optional keys work the same way.
    if (!line.isUndefined()) {
        // Any settings a serial line takes: the header says what was, not what a menu offers.
        LineSettings settings;
        LineSettingsError error;
        if (!line.isString() || !ParseLineSettings(line.toString().toLatin1(), LineRange::serialLine(), &settings, &error)) {
            *whatIsWrong = QStringLiteral("the header's \"line\" is not a settings text baud,parity,data,stop");
            if (line.isString())
                *whatIsWrong += QStringLiteral(": ") + error.reason;
            return false;
        }
        parsed.line = settings;
    }
    const QJsonValue bcc = object.value(QLatin1String("bcc"));
    if (!bcc.isUndefined()) {
        // Compared as a double before the conversion, so that 1.5 is refused and not cut down to
        // 1.
        const double mode = bcc.toDouble(-1);
        if (!bcc.isDouble() || (mode != 0 && mode != 1 && mode != 2)) {
            *whatIsWrong = QStringLiteral("the header's \"bcc\" is not 0, 1 or 2");
            return false;
        }
        parsed.bccMode = int(mode);
    }
    const QJsonValue tool = object.value(QLatin1String("tool"));
    if (!tool.isUndefined() && !tool.isString()) {
        *whatIsWrong = QStringLiteral("the header's \"tool\" is not a text");
        return false;
    }
    parsed.tool = tool.toString().toLatin1();
    const QJsonValue device = object.value(QLatin1String("device"));
    if (!device.isUndefined() && !device.isString()) {
        *whatIsWrong = QStringLiteral("the header's \"device\" is not a text");
        return false;
    }
    parsed.device = device.toString();
    *header = parsed;
    return true;
}
