#pragma once

// The unit's own line settings, baud,parity,data,stop ("9600,e,7,1"), and what
// follows from them on the line: the character time that paces every block.

#include <QByteArray>
#include <QString>

#include <termios.h>

struct UnitLineSettings {
    int baudRate = 9600;
    char parity = 'e'; // 'n', 'o' or 'e'
    int dataBits = 7;  // 7 or 8
    int stopBits = 1;  // 1 or 2

    // Takes a settings text apart: a baud rate from 1200 to 115200 that a
    // serial driver knows, parity n, o or e, 7 or 8 data bits, 1 or 2 stop bits.
    // Anything else gives false, the reason in *reason and *settings unchanged.
    static bool parse(const QByteArray &text, UnitLineSettings *settings, QString *reason = nullptr);
    QByteArray text() const;

    // Bits on the line for one character: start, data, parity and stop bits.
    int characterBits() const;
    // The time one character takes on the line, in nanoseconds.
    qint64 characterTimeNs() const;

    // The termios speed constant for the baud rate (B0 when there is none).
    speed_t speed() const;
    // The baud rate for a termios speed constant (0 when unknown).
    static int baudRateOf(speed_t speed);

    bool operator==(const UnitLineSettings &other) const;
    bool operator!=(const UnitLineSettings &other) const { return !(*this == other); }
};
