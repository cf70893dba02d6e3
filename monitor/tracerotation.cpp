/*
 * Turns the texts of the two trace options into a checked rotation and works out the names of the
 * pieces. parseTraceRotation resets its result, has ParseTraceSize read the size and then takes a
 * count only beside a size. TracePieceNames asks TracePieceName for each index in turn. The
 * functions work on strings and numbers alone and leave the disk untouched.
 */
#include "monitor/tracerotation.h"

#include <QRegularExpression>

bool ParseTraceSize(const QString &text, qint64 *bytes, QString *error)
{
    // At most 15 digits are taken, so toLongLong below cannot overflow. "2G", "2gb" and "2GiB" all
    // mean the same.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,15})([KMGT]?)i?B?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        *error = QStringLiteral("--trace-max %1: give a size such as 100M, 2G or 512K").arg(text);
        return false;
    }
    const QString unit = match.captured(2).toUpper();
    const int shift = unit.isEmpty() ? 0 : unit == QLatin1String("K") ? 10 : unit == QLatin1String("M") ? 20
        : unit == QLatin1String("G")                                  ? 30
                                                                      : 40;
    const qint64 number = match.captured(1).toLongLong();
    // Checked before the shift, so that the result stays within 2^62: for T the shift is 40, and
    // the largest number taken is 2^22.
    if (number > (qint64(1) << (62 - shift))) {
        *error = QStringLiteral("--trace-max %1: too large").arg(text);
        return false;
    }
    *bytes = number << shift;
    if (*bytes < TraceRotation::MinBytes) {
        *error = QStringLiteral("--trace-max %1: give at least 64K").arg(text);
        return false;
    }
    return true;
}

bool parseTraceRotation(const QString &maxText, const QString &keepText, TraceRotation *rotation, QString *error)
{
    *rotation = TraceRotation();
    if (!maxText.isEmpty() && !ParseTraceSize(maxText, &rotation->maxBytes, error))
        return false;
    if (keepText.isEmpty())
        return true;
    if (maxText.isEmpty()) {
        *error = QStringLiteral("--trace-keep goes with --trace-max SIZE");
        return false;
    }
    bool ok = false;
    rotation->keep = keepText.toInt(&ok);
    if (!ok || rotation->keep < 1 || rotation->keep > TraceRotation::MaxKeep) {
        *error = QStringLiteral("--trace-keep %1: give the number of pieces to keep, 1 to %2")
                     .arg(keepText)
                     .arg(TraceRotation::MaxKeep);
        return false;
    }
    return true;
}

QString TracePieceName(const QString &path, int index)
{
    if (index == 0)
        return path;
    const QString suffix = QStringLiteral(".jsonl");
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Something must stand before the suffix in the last path component: "a/b.jsonl" gives
    // "a/b.1.jsonl", but "a/.jsonl" gives "a/.jsonl.1".
    if (path.endsWith(suffix) && path.size() - suffix.size() > slash + 1)
        return path.left(path.size() - suffix.size()) + QStringLiteral(".%1").arg(index) + suffix;
    return path + QStringLiteral(".%1").arg(index);
}

QStringList TracePieceNames(const QString &path, int keep)
{
    QStringList names;
    // Runs up to and including keep, so the list has keep + 1 names.
    for (int index = 0; index <= keep; ++index)
        names << TracePieceName(path, index);
    return names;
}
