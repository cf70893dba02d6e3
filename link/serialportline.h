#pragma once

// A line settings value as the values that QSerialPort is set to.

#include "core/linesettings.h"

#include <QSerialPort>

struct SerialPortLine {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // One and a half stop bits become the two-stop-bit setting off Windows:
    // with 5 data bits a UART then sends 1.5.
    static SerialPortLine of(const LineSettings &line);
};
