#pragma once

// The serial control over Qt's QSerialPort.
//
// Receive events go through a queued dispatch of the control's own rather than
// straight from readyRead: QSerialPort does not emit readyRead again while a
// slot connected to it runs, so a handler that waits inside itself would never
// hear of a second block. Here readyRead only schedules a dispatch, and the
// dispatch raises OnComm; a dispatch scheduled while a handler waits inside
// itself runs in that wait, as a nested event.
//
// A device that goes away while open (a USB adapter pulled, the far side of a
// pty closed) is noticed once: the control closes it and raises one OnComm
// with CommEvents::comEvDeviceLost.
//
// Beyond the interface: an RThreshold above 1 raises the receive event once
// that many characters wait; InBufferCount and Input on a closed port give 0
// and the empty text; the port number cannot change while the port is open.
// Output returns once the whole text is with the driver.

#include "core/linesettings.h"
#include "link/portmap.h"
#include "link/portmapholder.h"
#include "link/serialcontrol.h"
#include "link/serialportline.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

class QtSerialControl : public SerialControl, public PortMapHolder {
    Q_OBJECT
public:
    explicit QtSerialControl(const PortMap &portMap = PortMap(), QObject *parent = nullptr);
    ~QtSerialControl() override;

    void setCommPort(qint16 port) override;
    qint16 CommPort() const override;
    void setSettings(const LineSettings &settings) override;
    LineSettings Settings() const override;
    void setRTSEnable(bool enable) override;
    void setDTREnable(bool enable) override;
    void setPortOpen(bool open) override;
    bool PortOpen() const override;
    void setRThreshold(qint16 threshold) override;
    qint16 RThreshold() const override;
    int CommEvent() const override;
    PortLoss EventLoss() const override;
    int InBufferCount() const override;
    QByteArray Input() override;
    QByteArray InputAtMost(qsizetype maxCount) override;
    void Output(const QByteArray &text) override;

    // Which device each port number opens; a change applies at the next open.
    void setPortMap(const PortMap &portMap) override;
    PortMap portMap() const override;
    // The device of the current port number.
    QString device() const;

private:
    // The device in descriptions: the open one, else the mapped one, else "Comm N".
    QString deviceName() const;
    void openPort();
    void closePort();
    void applyModemLine(bool rts, bool asserted);
    void applyToOpenPort(const LineSettings &settings, const SerialPortLine &line);
    // True, with the error cleared, when the port's last failure was a value
    // or request that the device does not support.
    bool unsupported();

    void portReadyRead();
    void portErrorOccurred(QSerialPort::SerialPortError error);
    void scheduleDispatch();
    void dispatchReceive();
    // Characters waiting: read before a close, and in the port.
    qint64 waitingCount() const;
    void handleLoss(quint64 generation);

    QSerialPort m_port;
    PortMap m_portMap;

    qint16 m_commPort = 1;
    // Until settings are given: the line's defaults.
    LineSettings m_settings;
    SerialPortLine m_line = SerialPortLine::of(LineSettings());
    bool m_rtsEnable = false;
    bool m_dtrEnable = false;
    qint16 m_threshold = 0;
    QString m_openDevice;

    int m_event = 0;
    PortLoss m_eventLoss;

    // Characters arrived that no receive event has announced yet.
    bool m_unannounced = false;
    // What the port had read from the line, and nobody had taken, when it
    // closed: Input hands it out first, while closed and after the next open,
    // so that a block gathered across a Port Close (and the trace) keeps every
    // character that was read.
    QByteArray m_readBeforeClose;
    bool m_dispatchPending = false;

    // Counts the opens, so that a loss noticed on one open never closes a later one.
    quint64 m_generation = 0;
    bool m_lossPending = false;
    QString m_lossReason;
    // Errors that QSerialPort reports while the control closes the port are no loss.
    bool m_closing = false;
};
