#pragma once

// The unit's own line settings, baud,parity,data,stop ("9600,e,7,1"), and what
// follows from them on the line: the character time that paces every block.

#include "core/linesettings.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

struct UnitLineSettings : LineSettings {
    // What the unit takes: a baud rate from 1200 to 115200 that a serial
    // driver knows, parity n, o or e, 7 or 8 data bits, 1 or 2 stop bits.
    static LineRange range();

    // Takes a settings text apart (blanks around it are dropped). Anything
    // else gives false, the reason in *reason and *settings unchanged.
    static bool parse(const QByteArray &text, UnitLineSettings *settings, QString *reason = nullptr);

    // Bits on the line for one character: start, data, parity and stop bits.
    int characterBits() const;
    // The time one character takes on the line, in nanoseconds.
    qint64 characterTimeNs() const;

    // The termios speed constant for the baud rate (B0 when there is none).
    speed_t speed() const;
    // The baud rate for a termios speed constant (0 when unknown).
    static int baudRateOf(speed_t speed);
};
