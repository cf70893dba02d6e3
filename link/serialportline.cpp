/*
 * Translates line settings, field by field, into the enum values that QSerialPort takes; a parity
 * or stop value that no case names falls back to none or one.
 */
#include "link/serialportline.h"

SerialPortLine SerialPortLine::of(const LineSettings &line)
{
    SerialPortLine port;
    port.baudRate = line.baudRate;
    switch (line.parity) {
    case 'o': port.parity = QSerialPort::OddParity; break;
    case 'e': port.parity = QSerialPort::EvenParity; break;
    case 'm': port.parity = QSerialPort::MarkParity; break;
    case 's': port.parity = QSerialPort::SpaceParity; break;
    default: port.parity = QSerialPort::NoParity; break;
    }
    // The cast works because the enum numbers its values by bit count, so 7 becomes Data7. It
    // checks nothing: the count must be in range already.
    port.dataBits = QSerialPort::DataBits(line.dataBits);
    switch (line.stopBits) {
    case LineSettings::TwoStop: port.stopBits = QSerialPort::TwoStop; break;
#ifdef Q_OS_WIN
    case LineSettings::OneAndHalfStop: port.stopBits = QSerialPort::OneAndHalfStop; break;
#else
    case LineSettings::OneAndHalfStop: port.stopBits = QSerialPort::TwoStop; break;
#endif
    default: port.stopBits = QSerialPort::OneStop; break;
    }
    return port;
}
