/*
 * Holds the one set of link settings, framing options, control characters and response wait that
 * the whole process shares. The initialisers and LoadDefaults give the same values, so calling it
 * undoes later changes, and a new default must be entered in both. No lock guards the values.
 */
#include "modresorce.h"

namespace modResorce {

CommSettingRecord CommSetting;
quint8 RTSFlag = 1;
quint8 DTRFlag = 1;
quint8 UseSTX = 1;
quint8 ETXMode = 1;
quint8 BCCMode = 1;
quint8 BCCStart = 2;
QByteArray STXChar(1, '\x02');
QByteArray ETXChar(1, '\x03');
QByteArray DataSeparator(1, '\x1F');
QByteArray ACK(1, '\x06');
QByteArray NAK(1, '\x15');
QByteArray CAN(1, '\x18');
QByteArray DLE(1, '\x10');
QByteArray ENQ(1, '\x05');
QByteArray EOT(1, '\x04');
qint16 ResponseWait = 1000;

void LoadDefaults()
{
    CommSetting = CommSettingRecord{};
    RTSFlag = 1;
    DTRFlag = 1;
    UseSTX = 1;
    ETXMode = 1;
    BCCMode = 1;
    BCCStart = 2;
    STXChar = QByteArray(1, '\x02');
    ETXChar = QByteArray(1, '\x03');
    DataSeparator = QByteArray(1, '\x1F');
    ACK = QByteArray(1, '\x06');
    NAK = QByteArray(1, '\x15');
    CAN = QByteArray(1, '\x18');
    DLE = QByteArray(1, '\x10');
    ENQ = QByteArray(1, '\x05');
    EOT = QByteArray(1, '\x04');
    ResponseWait = 1000;
}

} // namespace modResorce
