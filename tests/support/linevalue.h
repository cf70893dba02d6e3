#pragma once

// A settings text taken field by field as written, without judging the
// values, so that a test can hand a serial control a value it must refuse.
// Nothing for a text that is not four fields of numbers and one letter.

#include "core/linesettings.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Digits, with a sign in front for a number that no range takes.
inline bool IsNumberField(const QByteArray &field)
{
    const qsizetype start = field.startsWith('-') ? 1 : 0;
    if (field.size() <= start)
        return false;
    for (qsizetype i = start; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9')
            return false;
    }
    return true;
}

inline std::optional<LineSettings> LineValue(const QByteArray &text)
{
    const QList<QByteArray> fields = text.split(',');
    if (fields.size() != 4 || fields[1].size() != 1 || !IsNumberField(fields[0]) || !IsNumberField(fields[2])
        || (fields[3] != "1.5" && !IsNumberField(fields[3])))
        return std::nullopt;
    bool baudOk = false;
    bool dataOk = false;
    LineSettings line;
    line.baudRate = fields[0].toInt(&baudOk);
    const char parity = fields[1][0];
    line.parity = parity >= 'A' && parity <= 'Z' ? char(parity - 'A' + 'a') : parity;
    line.dataBits = fields[2].toInt(&dataOk);
    if (fields[3] == "1.5") {
        line.stopBits = LineSettings::OneAndHalfStop;
    } else {
        bool stopOk = false;
        const int stop = fields[3].toInt(&stopOk);
        if (!stopOk)
            return std::nullopt;
        line.stopBits = LineSettings::StopBits(stop);
    }
    if (!baudOk || !dataOk)
        return std::nullopt;
    return line;
}
