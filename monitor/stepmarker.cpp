/*
 * Writes a step marker as JSON keys or as a monitor line, and reads it back from a parsed JSON
 * object. StepMarkerJson yields a fragment and not an object: it begins with a comma and has no
 * braces, so it must follow at least one other key. ParseStepMarker fills a local marker and
 * copies it out only when every check has passed, so a refused object leaves the caller's marker
 * as it was.
 */
#include "monitor/stepmarker.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// The largest whole number that a JSON number keeps exactly.
constexpr double MaxOrdinal = double((qint64(1) << 53) - 1);

// A JSON string of a text, as UTF-8. A surrogate without its pair, which no
// UTF-8 can hold, is written as its escape, so that the text reads back as
// it was.
void appendJsonText(QByteArray &out, const QString &text)
{
    static const char digits[] = "0123456789abcdef";
    auto escape = [&out](ushort code) {
        out.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out.append(digits[(code >> shift) & 0x0F]);
    };
    out.append('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort code = c.unicode();
        // The two halves of a pair have to be converted together, as neither has a UTF-8 form
        // alone; the extra step of i then passes over the second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.mid(i, 2).toUtf8());
            ++i;
        } else if (c.isSurrogate()) {
            escape(code);
        } else if (code >= 0x80) {
            out.append(QString(c).toUtf8());
        } else if (code == '"') {
            out.append("\\\"");
        } else if (code == '\\') {
            out.append("\\\\");
        } else if (code == '\n') {
            out.append("\\n");
        } else if (code < 0x20 || code == 0x7F) {
            escape(code);
        } else {
            out.append(char(code));
        }
    }
    out.append('"');
}

// A text key that may be left out.
bool optionalText(const QJsonObject &object, const char *key, QString *text, QString *whatIsWrong)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A key that is absent leaves *text as it is. A key that is there with null is not absent: it
    // fails the next test.
    if (value.isUndefined())
        return true;
    if (!value.isString()) {
        *whatIsWrong = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    *text = value.toString();
    return true;
}

} // namespace

QByteArray StepMarkerJson(const StepMarker &marker)
{
    QByteArray json;
    json.reserve(64 + marker.title.size());
    json.append(marker.phase == StepMarker::Phase::Start ? ",\"step\":\"start\"" : ",\"step\":\"end\"");
    json.append(",\"title\":");
    appendJsonText(json, marker.title);
    json.append(",\"ordinal\":");
    json.append(QByteArray::number(marker.ordinal));
    // A start marker ends here, even if its result fields happen to be filled.
    if (marker.phase == StepMarker::Phase::Start)
        return json;
    // Written even when empty, because ParseStepMarker refuses an end marker without it. The keys
    // below are left out when empty and read back as empty, so the marker still compares equal
    // after a round trip.
    json.append(",\"result\":");
    appendJsonText(json, marker.result);
    if (!marker.outcome.isEmpty()) {
        json.append(",\"outcome\":");
        appendJsonText(json, marker.outcome);
    }
    if (!marker.missed.isEmpty()) {
        json.append(",\"missed\":");
        appendJsonText(json, marker.missed);
    }
    if (!marker.problems.isEmpty()) {
        json.append(",\"problems\":[");
        for (qsizetype i = 0; i < marker.problems.size(); ++i) {
            if (i > 0)
                json.append(',');
            appendJsonText(json, marker.problems.at(i));
        }
        json.append(']');
    }
    return json;
}

bool IsStepMarkerObject(const QJsonObject &object)
{
    return object.contains(QLatin1String("step"));
}

bool ParseStepMarker(const QJsonObject &object, StepMarker *marker, QString *whatIsWrong)
{
    StepMarker parsed;
    const QJsonValue phase = object.value(QLatin1String("step"));
    // A "step" that is no string equals neither word, so it gets the same refusal as an unknown
    // word.
    if (phase == QJsonValue(QLatin1String("start"))) {
        parsed.phase = StepMarker::Phase::Start;
    } else if (phase == QJsonValue(QLatin1String("end"))) {
        parsed.phase = StepMarker::Phase::End;
    } else {
        *whatIsWrong = QStringLiteral("\"step\" is not one of start, end");
        return false;
    }

    const QJsonValue title = object.value(QLatin1String("title"));
    if (!title.isString()) {
        *whatIsWrong = title.isUndefined() ? QStringLiteral("a step marker's \"title\" is missing")
                                           : QStringLiteral("\"title\" is not a text");
        return false;
    }
    parsed.title = title.toString();

    const QJsonValue ordinal = object.value(QLatin1String("ordinal"));
    // Refuses 0, 2.5 and a quoted "3" alike. A missing key is no number either and fails here too;
    // only the message differs.
    if (!ordinal.isDouble() || std::floor(ordinal.toDouble()) != ordinal.toDouble() || !(ordinal.toDouble() >= 1)
        || !(ordinal.toDouble() <= MaxOrdinal)) {
        *whatIsWrong = ordinal.isUndefined() ? QStringLiteral("a step marker's \"ordinal\" is missing")
                                             : QStringLiteral("\"ordinal\" is not a whole number from 1");
        return false;
    }
    // The upper bound checked above also keeps this conversion defined, since a double beyond the
    // range of qint64 must not be cast.
    parsed.ordinal = qint64(ordinal.toDouble());

    if (parsed.phase == StepMarker::Phase::End) {
        // Asked separately, since optionalText below would let a missing "result" pass.
        if (!object.contains(QLatin1String("result"))) {
            *whatIsWrong = QStringLiteral("a step's end marker has no \"result\"");
            return false;
        }
        if (!optionalText(object, "result", &parsed.result, whatIsWrong)
            || !optionalText(object, "outcome", &parsed.outcome, whatIsWrong)
            || !optionalText(object, "missed", &parsed.missed, whatIsWrong))
            return false;
        const QJsonValue problems = object.value(QLatin1String("problems"));
        if (!problems.isUndefined()) {
            // For a value that is no array the list is empty and the loop does not run, so isArray
            // decides. An item that is no string adds an empty text, but the parsed marker is then
            // dropped.
            const QJsonArray list = problems.toArray();
            bool texts = problems.isArray();
            for (const QJsonValue &problem : list) {
                texts = texts && problem.isString();
                parsed.problems << problem.toString();
            }
            if (!texts) {
                *whatIsWrong = QStringLiteral("\"problems\" is not a list of texts");
                return false;
            }
        }
    }
    *marker = parsed;
    return true;
}

QByteArray StepMarkerLine(const StepMarker &marker)
{
    // The line is 8-bit, so characters outside Latin-1 do not survive here, while the JSON form
    // keeps them. An end's missed and problems are not shown in it.
    QByteArray line = "---- step " + marker.title.toLatin1();
    if (marker.phase == StepMarker::Phase::Start)
        return line + " started ----";
    line += " ended: " + marker.result.toLatin1();
    if (!marker.outcome.isEmpty())
        line += " (" + marker.outcome.toLatin1() + ')';
    return line + " ----";
}
