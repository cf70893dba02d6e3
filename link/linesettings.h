#pragma once

// The line settings text baud,parity,data,stop ("9600,e,7,1") taken apart into
// the values that a serial port is set to.

#include <QByteArray>
#include <QSerialPort>
#include <QString>

struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // Takes a settings text apart. The forms taken: a standard baud rate of the
    // platform (50 to 4000000), parity n, o, e, m or s (either case), 5 to 8
    // data bits, and 1, 1.5 or 2 stop bits as a UART can send them (1.5 only
    // with 5 data bits, 2 only with 6 to 8). Anything else gives false with the
    // reason in plain words in *reason, and *settings unchanged.
    static bool parse(const QByteArray &text, LineSettings *settings, QString *reason);

    // True for a baud rate that the platform's serial driver takes as it is.
    static bool isStandardBaudRate(qint64 rate);
};
