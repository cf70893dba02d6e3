#pragma once

// A data frame of the unit taken apart: its response code and its data, and
// the data's fields at the separator (the tracks of a Read).

#include "core/protocolsettings.h"

#include <QByteArray>
#include <QList>

struct ResponseFrame {
    QByteArray code; // the two characters after STX ("DR")
    QByteArray data; // what follows the code, up to ETX

    // Takes the frame apart as the framing builds it: STX, code, data, ETX, BCC field.
    static ResponseFrame fromFrame(const QByteArray &frame, const FramingSettings &framing);
    QList<QByteArray> fields(const QByteArray &separator) const;
};

// Bytes as a reader can see them: printable ASCII as it is, anything else as
// <1F>.
QString printableBytes(const QByteArray &bytes);
