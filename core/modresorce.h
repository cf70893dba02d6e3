#pragma once

// The link and protocol settings, the control characters and the timing values.
// They exist once for the whole process; the main window's start-up loads the
// defaults (LoadDefaults) and the Comm menus change six of them for the run.

#include <QByteArray>
#include <QtGlobal>

struct CommSettingRecord {
    qint16 Port = 1;        // 1 to 4
    qint16 Baudrate = 9600; // bits per second
    quint8 Bitlength = 7;   // data bits: 7 or 8
    quint8 Parity = 2;      // 0 none, 1 odd, 2 even
    quint8 Stopbit = 1;     // 1 or 2
};

namespace modResorce {

extern CommSettingRecord CommSetting;

extern quint8 RTSFlag;  // nonzero: RTS asserted while the port is open
extern quint8 DTRFlag;  // nonzero: DTR asserted while the port is open

extern quint8 UseSTX;   // 1: frames begin with STXChar
extern quint8 ETXMode;  // 0 nothing, 1 ETXChar, 2 CR LF after the command text
extern quint8 BCCMode;  // 0 none, 1 one character, 2 two hex digits and CR
extern quint8 BCCStart; // with UseSTX 1: 1 check from STX on, 2 from the character after it

extern QByteArray STXChar;
extern QByteArray ETXChar;
extern QByteArray DataSeparator;
extern QByteArray ACK;
extern QByteArray NAK;
extern QByteArray CAN;
extern QByteArray DLE;
extern QByteArray ENQ;
extern QByteArray EOT;

extern qint16 ResponseWait; // ms: longest wait for the unit's answer to a block

// Start values of the transaction state that the main window holds.
constexpr qint16 DefaultCharWait = 80; // ms of quiet that ends a received block
constexpr quint8 DefaultRetryMax = 3;  // attempts of a command, bad frames before CAN

// Gives every value above its start-up default.
void LoadDefaults();

} // namespace modResorce
