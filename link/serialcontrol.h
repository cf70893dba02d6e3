#pragma once

// The serial control that carries all traffic with the unit (the main window's
// instance is MSComm1). Its members keep the names by which the rest of the
// tool knows them. QtSerialControl implements it over QSerialPort; tests use a
// scripted fake.
//
// Every member may throw SerialError. Texts pass as 8-bit characters, one byte
// on the line each, NUL included.

#include "core/linesettings.h"
#include "core/portloss.h"
#include "link/serialerror.h"

#include <QByteArray>
#include <QObject>

// Kinds of event that CommEvent reports.
namespace CommEvents {
constexpr int comEvReceive = 2;        // characters received
constexpr int comEvDeviceLost = 1100;  // the device went away; the control has closed it
}

class SerialControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialControl() override = default;

    // Port number 1 to 4 ("Comm N"); read back as set.
    virtual void setCommPort(qint16 port) = 0;
    virtual qint16 CommPort() const = 0;

    // The line settings: baud rate, parity, data and stop bits; read back as
    // set. A value the control cannot take is refused with SerialError and
    // changes nothing. Applies when the port opens, and to an open port at once.
    virtual void setSettings(const LineSettings &settings) = 0;
    virtual LineSettings Settings() const = 0;
    // The settings as the port status line shows them: the text of Settings(),
    // or, where the far end keeps its own and the control cannot set them (a
    // raw network line), what stands in their place ("set by the server").
    virtual QByteArray SettingsShown() const { return Settings().text(); }

    // When true, the line is asserted while the port is open (where the device has one).
    virtual void setRTSEnable(bool enable) = 0;
    virtual void setDTREnable(bool enable) = 0;

    // true opens the port with the values given before; false closes it.
    virtual void setPortOpen(bool open) = 0;
    virtual bool PortOpen() const = 0;

    // 1: a receive event as soon as one character waits; 0: no receive events.
    virtual void setRThreshold(qint16 threshold) = 0;
    virtual qint16 RThreshold() const = 0;

    // The kind of the latest event; keeps its value until the next event.
    virtual int CommEvent() const = 0;
    // The device and cause of the latest comEvDeviceLost event.
    virtual PortLoss EventLoss() const = 0;

    // Received characters waiting, and all of them taken from the input.
    virtual int InBufferCount() const = 0;
    virtual QByteArray Input() = 0;
    // At most maxCount of the waiting characters; the rest keep waiting.
    virtual QByteArray InputAtMost(qsizetype maxCount) = 0;

    // The text goes out on the line unchanged.
    virtual void Output(const QByteArray &text) = 0;

signals:
    // Raised on the window's event thread for every event, also while an earlier
    // OnComm is still running and waits inside itself.
    void OnComm();
    // The device went away and the control closed it: raised once per loss,
    // just before the OnComm of kind comEvDeviceLost. It carries the
    // loss itself, so a slot never reads a kind that a later event replaced.
    void DeviceLost(const PortLoss &loss);
};
