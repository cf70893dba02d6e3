/*
 * Converts one trace record to a line of JSON and back. Writing appends the keys by hand in a
 * fixed order, which the fast reader ParseWrittenTraceLine depends on; reading goes through
 * QJsonDocument and takes the keys in any order. A step marker travels as a verdict with extra
 * keys and becomes a Step again only at the end of the parse. The parser stops at the first fault
 * it finds and changes the caller's record only when the whole line is good.
 */
#include "monitor/tracejson.h"

#include "monitor/eventrecord.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTime>

#include <cmath>

namespace {

const char ClockFormat[] = "hh:mm:ss.zzz";

const char *directionName(TraceRecord::Direction direction)
{
    switch (direction) {
    case TraceRecord::Direction::Sent:
        return "sent";
    case TraceRecord::Direction::Received:
        return "received";
    case TraceRecord::Direction::Verdict:
    case TraceRecord::Direction::Step: // a marker is a verdict to readers that know no markers
        break;
    }
    return "verdict";
}

// A JSON string of an 8-bit text: Latin-1, written as UTF-8 with the escapes
// JSON needs.
void appendJsonString(QByteArray &out, const QByteArray &text)
{
    static const char digits[] = "0123456789abcdef";
    out.append('"');
    for (const char c : text) {
        // char may be signed, and a byte such as 0xE9 would then be negative and pass for a
        // control character below.
        const uchar code = uchar(c);
        switch (code) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (code < 0x20 || code == 0x7F) {
                out.append("\\u00");
                out.append(digits[code >> 4]);
                out.append(digits[code & 0x0F]);
            } else if (code < 0x80) {
                out.append(c);
            } else {
                // The top two bits go into the first byte, the lower six into the second: 0xE9
                // gives 0xC3 0xA9. The parser's toLatin1() turns the pair back into the one byte.
                out.append(char(0xC0 | (code >> 6))); // Latin-1 as UTF-8: two bytes
                out.append(char(0x80 | (code & 0x3F)));
            }
        }
    }
    out.append('"');
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes of a hex text, or false with what is wrong.
bool parseHex(const QString &hex, QByteArray *bytes, QString *whatIsWrong)
{
    // One byte comes out for each character, so index i means the same place in both texts. The
    // check must come before fromHex(), which skips characters that are not hex digits and would
    // return wrong bytes without a word.
    const QByteArray digits = hex.toLatin1();
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (hex.at(i).unicode() > 0x7F || !isHexDigit(digits.at(i))) {
            *whatIsWrong = QStringLiteral("\"bytes\" is not hex: '%1' at character %2").arg(hex.at(i)).arg(i + 1);
            return false;
        }
    }
    // fromHex() would not refuse an odd count either: it reads "053" as 00 53.
    if (digits.size() % 2 != 0) {
        *whatIsWrong = QStringLiteral("\"bytes\" is not hex: an odd number of digits (%1)").arg(digits.size());
        return false;
    }
    *bytes = QByteArray::fromHex(digits);
    return true;
}

} // namespace

QByteArray TraceJsonLine(const TraceRecord &record)
{
    QByteArray line;
    // An estimate to save reallocations, not a limit: escapes, a monitor line or a step marker can
    // make the line longer, and append() then grows it.
    line.reserve(64 + record.bytes.size() * 2 + record.note.size());
    line.append("{\"time\":");
    line.append(QByteArray::number(record.timeMs));
    // Midnight is 0 and is written as 00:00:00.000; a negative value means that the time of day is
    // not known.
    if (record.clockMs >= 0) {
        line.append(",\"clock\":\"");
        line.append(QTime::fromMSecsSinceStartOfDay(record.clockMs).toString(QLatin1String(ClockFormat)).toLatin1());
        line.append('"');
    }
    line.append(",\"direction\":\"");
    line.append(directionName(record.direction));
    line.append("\",\"bytes\":\"");
    // A marker keeps "bytes" empty whatever the record holds, because the parser refuses a marker
    // with bytes.
    if (record.direction != TraceRecord::Direction::Step)
        line.append(record.bytes.toHex().toUpper());
    line.append("\",\"note\":");
    appendJsonString(line, record.note);
    // Left out when empty; the parser turns a missing key into an empty line again.
    if (!record.line.isEmpty()) {
        line.append(",\"monitor\":");
        appendJsonString(line, record.line);
    }
    // Only values other than Unknown, empty and false are written. The parser gives these back for
    // missing keys, so a plain verdict stays short and still reads back the same.
    if (record.direction == TraceRecord::Direction::Verdict) {
        // Typed, so that replay and compare never read the note's words.
        if (record.verdict != TraceRecord::VerdictKind::Unknown) {
            line.append(",\"verdict\":\"");
            line.append(VerdictKindName(record.verdict));
            line.append('"');
        }
        if (!record.outcome.isEmpty()) {
            line.append(",\"outcome\":");
            appendJsonString(line, record.outcome);
        }
        if (record.failed)
            line.append(",\"failed\":true");
    }
    // The marker's text is put directly behind the last value, so StepMarkerJson() has to supply
    // its own leading comma. A Step record without a marker goes out as a plain verdict and is
    // read back as one.
    if (record.direction == TraceRecord::Direction::Step && record.step)
        line.append(StepMarkerJson(*record.step));
    line.append('}');
    return line;
}

bool ParseTraceJsonLine(const QByteArray &line, TraceRecord *record, QString *whatIsWrong)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *whatIsWrong = QStringLiteral("not JSON: %1 at character %2")
                           .arg(parseError.errorString())
                           .arg(parseError.offset + 1);
        return false;
    }
    if (!document.isObject()) {
        *whatIsWrong = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    TraceRecord parsed;

    const QJsonValue time = object.value(QLatin1String("time"));
    // A missing key is undefined and so not a double either; the message tells the two cases
    // apart. 12.0 counts as whole, 12.5 does not.
    if (!time.isDouble() || std::floor(time.toDouble()) != time.toDouble()) {
        *whatIsWrong = time.isUndefined() ? QStringLiteral("\"time\" is missing")
                                          : QStringLiteral("\"time\" is not a whole number of ms");
        return false;
    }
    // A monotonic clock in ms starts at 0; beyond 2^53 a JSON number is no
    // longer a whole number exactly, and far beyond, no qint64 at all.
    if (!(time.toDouble() >= 0 && time.toDouble() <= double(MaxTraceTimeMs))) {
        *whatIsWrong = QStringLiteral("\"time\" is out of range (0 to %1 ms)").arg(MaxTraceTimeMs);
        return false;
    }
    // Exact, thanks to the range check above: 9007199254740991 (2^53 - 1) still passes,
    // 9007199254740992 does not.
    parsed.timeMs = qint64(time.toDouble());

    const QJsonValue clock = object.value(QLatin1String("clock"));
    if (!clock.isUndefined()) {
        // A value that is not a string gives an empty text here, which is no valid time; neither
        // is 24:00:00.000.
        const QTime timeOfDay = QTime::fromString(clock.toString(), QLatin1String(ClockFormat));
        if (!clock.isString() || !timeOfDay.isValid()) {
            *whatIsWrong = QStringLiteral("\"clock\" is not a time of day hh:mm:ss.zzz");
            return false;
        }
        // 14:03:07.250 becomes 50587250, the ms since midnight.
        parsed.clockMs = timeOfDay.msecsSinceStartOfDay();
    }

    // A missing key or a value of another type gives an empty text and ends in the last branch,
    // where contains() picks the message. Step is never chosen here: a marker arrives as "verdict"
    // and is sorted out at the end.
    const QString direction = object.value(QLatin1String("direction")).toString();
    if (direction == QLatin1String("sent")) {
        parsed.direction = TraceRecord::Direction::Sent;
    } else if (direction == QLatin1String("received")) {
        parsed.direction = TraceRecord::Direction::Received;
    } else if (direction == QLatin1String("verdict")) {
        parsed.direction = TraceRecord::Direction::Verdict;
    } else {
        *whatIsWrong = object.contains(QLatin1String("direction"))
            ? QStringLiteral("\"direction\" is not one of sent, received, verdict")
            : QStringLiteral("\"direction\" is missing");
        return false;
    }

    // Required in every record, verdicts included; an empty text is good and gives no bytes.
    const QJsonValue bytes = object.value(QLatin1String("bytes"));
    if (!bytes.isString()) {
        *whatIsWrong = bytes.isUndefined() ? QStringLiteral("\"bytes\" is missing")
                                           : QStringLiteral("\"bytes\" is not a text of hex digits");
        return false;
    }
    if (!parseHex(bytes.toString(), &parsed.bytes, whatIsWrong))
        return false;

    const QJsonValue note = object.value(QLatin1String("note"));
    // Optional for the reader, although the writer puts it in each line.
    if (!note.isUndefined() && !note.isString()) {
        *whatIsWrong = QStringLiteral("\"note\" is not a text");
        return false;
    }
    parsed.note = note.toString().toLatin1();

    const QJsonValue monitorLine = object.value(QLatin1String("monitor"));
    if (!monitorLine.isUndefined() && !monitorLine.isString()) {
        *whatIsWrong = QStringLiteral("\"monitor\" is not a text");
        return false;
    }
    parsed.line = monitorLine.toString().toLatin1();

    // On a step marker these three keys are not looked at, just as the writer leaves them out
    // there.
    if (parsed.direction == TraceRecord::Direction::Verdict && !IsStepMarkerObject(object)) {
        // Optional: a trace written before verdicts were typed has none. A
        // kind this reader does not know stays Unknown.
        const QJsonValue verdict = object.value(QLatin1String("verdict"));
        const QJsonValue outcome = object.value(QLatin1String("outcome"));
        const QJsonValue failed = object.value(QLatin1String("failed"));
        if ((!verdict.isUndefined() && !verdict.isString()) || (!outcome.isUndefined() && !outcome.isString())) {
            *whatIsWrong = QStringLiteral("\"verdict\" and \"outcome\" are texts");
            return false;
        }
        if (!failed.isUndefined() && !failed.isBool()) {
            *whatIsWrong = QStringLiteral("\"failed\" is not true or false");
            return false;
        }
        VerdictKindFromName(verdict.toString(), &parsed.verdict);
        parsed.outcome = outcome.toString().toLatin1();
        parsed.failed = failed.toBool();
    }

    if (IsStepMarkerObject(object)) {
        // The form that readers without markers take for a verdict, and nothing else.
        if (parsed.direction != TraceRecord::Direction::Verdict || !parsed.bytes.isEmpty()) {
            *whatIsWrong = QStringLiteral("a step marker (\"step\") is not a verdict without bytes");
            return false;
        }
        StepMarker marker;
        if (!ParseStepMarker(object, &marker, whatIsWrong))
            return false;
        // Changed only now, because the check above needs the direction as it stood in the line.
        parsed.direction = TraceRecord::Direction::Step;
        parsed.step = std::make_shared<const StepMarker>(marker);
    }

    *record = parsed;
    return true;
}

