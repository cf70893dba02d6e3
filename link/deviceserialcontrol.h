#pragma once

// The serial control for a device of any kind: a local serial device through
// QtSerialControl, a network line (rfc2217://HOST:PORT, tcp://HOST:PORT)
// through NetworkSerialControl. Each open takes the control that the mapped
// device's name calls for; the values set before (port, settings, RTS, DTR,
// threshold, the map) are given to both, so either opens with them. The
// window and the runner hold this one.

#include "link/networkserialcontrol.h"
#include "link/portmapholder.h"
#include "link/qtserialcontrol.h"
#include "link/serialcontrol.h"

class DeviceSerialControl : public SerialControl, public PortMapHolder {
    Q_OBJECT
public:
    explicit DeviceSerialControl(const PortMap &portMap = PortMap(), QObject *parent = nullptr);

    void setCommPort(qint16 port) override;
    qint16 CommPort() const override;
    void setSettings(const LineSettings &settings) override;
    LineSettings Settings() const override;
    QByteArray SettingsShown() const override;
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

    void setPortMap(const PortMap &portMap) override;
    PortMap portMap() const override;

    QtSerialControl &serialDevices() { return m_serial; }
    NetworkSerialControl &networkLines() { return m_network; }

private:
    // The control of the current or last open (the input read before a close stays with it).
    SerialControl &active() const;
    // The other one, which only keeps the values for its next open.
    SerialControl &inactive();
    void forward(SerialControl &from);

    QtSerialControl m_serial;
    NetworkSerialControl m_network;
    bool m_networkActive = false;
};
