/*
 * Puts trace records into words in two forms. TraceText goes through a list in order and carries
 * the time of the last block along, from which it takes each gap; step records become marker lines
 * and add nothing else. RecordWords takes a single record and folds its line breaks into
 * separators.
 */
#include "monitor/tracetext.h"

#include "monitor/blockclock.h"
#include "monitor/convertcode.h"

QByteArray TraceText(const QList<TraceRecord> &records)
{
    QByteArray text;
    qint64 previousBlockMs = -1;
    for (const TraceRecord &record : records) {
        if (record.direction == TraceRecord::Direction::Step) {
            if (record.step) {
                text += StepMarkerLine(*record.step) + '\n';
                for (const QString &problem : record.step->problems)
                    text += "   " + problem.toLatin1() + '\n';
            }
            continue;
        }
        if (record.direction != TraceRecord::Direction::Verdict) {
            // The gap is -1 for the first block and when the time runs backwards. Verdicts leave
            // previousBlockMs alone, so blocks at 250 and 262 ms are 12 ms apart whatever stands
            // between them.
            text += TimestampText(record.clockMs, previousBlockMs < 0 || record.timeMs < previousBlockMs ? -1 : record.timeMs - previousBlockMs);
            text += record.direction == TraceRecord::Direction::Sent ? "SD:" : "RD:";
            text += ConvertCode(record.bytes, "HEX");
            text += '\n';
            previousBlockMs = record.timeMs;
        }
        if (!record.line.isEmpty())
            text += record.line + '\n';
        if (record.note.isEmpty())
            continue;
        for (const QByteArray &line : record.note.split('\n'))
            text += "   " + line + '\n';
    }
    return text;
}

QString RecordWords(const TraceRecord &record)
{
    // A message line's own line break first, so that it is not taken for
    // one between a note's lines.
    QByteArray words = record.line.trimmed().replace("\r\n", " / ");
    if (!record.note.isEmpty()) {
        const QByteArray note = QByteArray(record.note).replace("\r\n", " / ").replace('\n', "; ");
        words += (words.isEmpty() ? QByteArray() : QByteArray("; ")) + note;
    }
    return QString::fromLatin1(words);
}
