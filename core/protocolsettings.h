#pragma once

// The link and protocol settings as plain values, with their start-up
// defaults written once, here. Whoever runs a port holds its own copy: the main
// window holds one (modResorce, which the Comm menus change), and each engine
// and each port opening are given the values they use.

#include "core/controlcharacters.h"
#include "core/linesettings.h"

#include <QByteArray>
#include <QtGlobal>

// The line settings record: which port, and how its characters are framed on the wire.
struct CommSettingRecord {
    qint16 Port = 1;                                // 1 to 4
    qint16 Baudrate = qint16(LineDefaults::Baudrate); // bits per second
    quint8 Bitlength = quint8(LineDefaults::DataBits); // data bits: 7 or 8
    quint8 Parity = ParityCode(LineDefaults::Parity); // 0 none, 1 odd, 2 even
    quint8 Stopbit = quint8(LineDefaults::StopBits);  // 1 or 2

    // The parity code of a parity letter n, o or e (3 for any other letter).
    static constexpr quint8 ParityCode(char letter)
    {
        return letter == 'n' ? 0 : letter == 'o' ? 1 : letter == 'e' ? 2 : 3;
    }
};

// What opening the port applies to the serial control.
struct PortSettings {
    CommSettingRecord CommSetting;
    quint8 RTSFlag = 1; // nonzero: RTS asserted while the port is open
    quint8 DTRFlag = 1; // nonzero: DTR asserted while the port is open
};

// How frames are built and checked, the control characters of the handshake,
// and the longest wait for an answer.
struct FramingSettings {
    quint8 UseSTX = 1;   // 1: frames begin with STXChar
    quint8 ETXMode = 1;  // 0 nothing, 1 ETXChar, 2 CR LF after the command text
    quint8 BCCMode = 1;  // 0 none, 1 one character, 2 two hex digits and CR
    quint8 BCCStart = 2; // with UseSTX 1: 1 check from STX on, 2 from the character after it

    QByteArray STXChar = QByteArray(1, ControlCharacter::STX);
    QByteArray ETXChar = QByteArray(1, ControlCharacter::ETX);
    QByteArray DataSeparator = QByteArray(1, ControlCharacter::US);
    QByteArray ACK = QByteArray(1, ControlCharacter::ACK);
    QByteArray NAK = QByteArray(1, ControlCharacter::NAK);
    QByteArray CAN = QByteArray(1, ControlCharacter::CAN);
    QByteArray DLE = QByteArray(1, ControlCharacter::DLE);
    QByteArray ENQ = QByteArray(1, ControlCharacter::ENQ);
    QByteArray EOT = QByteArray(1, ControlCharacter::EOT);

    qint16 ResponseWait = 1000; // ms: longest wait for the unit's answer to a block
};

// Every setting of one port: the main window's modResorce is one of these.
struct ResorceSettings : PortSettings, FramingSettings {};

// Start values of the transaction state that each engine holds.
constexpr qint16 DefaultCharWait = 80; // ms of quiet that ends a received block
constexpr quint8 DefaultRetryMax = 3;  // attempts of a command, bad frames before CAN

// The line part of a record as a line settings value ("9600,e,7,1"); a parity
// code beyond 2 gives the letter '?'.
LineSettings LineOf(const CommSettingRecord &setting);
// The record with the line settings value's baud rate, parity, data and stop
// bits; false, and the record unchanged, for a value that the record cannot
// hold (mark or space parity, 1.5 stop bits, a rate beyond 16 bits).
bool SetLine(CommSettingRecord *setting, const LineSettings &line);

// The settings text baud,parity,data,stop of a line settings record ("9600,e,7,1").
// The empty text for a record that no menu can produce, and *failure (when
// given) says why: the caller shows it in the failure box.
QByteArray MakeSettings(const CommSettingRecord &setting, QString *failure = nullptr);
