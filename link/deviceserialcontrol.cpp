/*
 * Puts a serial and a network control behind one interface and passes each call to the one that
 * m_networkActive selects. Values set before an open go to both controls, while reads, input and
 * output use the active one alone. The selection changes only when a new open starts, so after a
 * close the leftover input and the last event are still read from the control that produced them.
 */
#include "link/deviceserialcontrol.h"

#include "link/networkaddress.h"

DeviceSerialControl::DeviceSerialControl(const PortMap &portMap, QObject *parent)
    : SerialControl(parent), m_serial(portMap), m_network(portMap)
{
    forward(m_serial);
    forward(m_network);
}

void DeviceSerialControl::forward(SerialControl &from)
{
    // Only the active control has events; the other is closed and quiet, save
    // for input it read before its close, which is still the line's.
    connect(&from, &SerialControl::OnComm, this, &SerialControl::OnComm);
    connect(&from, &SerialControl::DeviceLost, this, &SerialControl::DeviceLost);
}

SerialControl &DeviceSerialControl::active() const
{
    // The cast lets the const getters and the setters share this one selection; the getters call
    // only const methods on the result.
    auto *self = const_cast<DeviceSerialControl *>(this);
    return m_networkActive ? static_cast<SerialControl &>(self->m_network) : static_cast<SerialControl &>(self->m_serial);
}

SerialControl &DeviceSerialControl::inactive()
{
    return m_networkActive ? static_cast<SerialControl &>(m_serial) : static_cast<SerialControl &>(m_network);
}

void DeviceSerialControl::setCommPort(qint16 port)
{
    // The active control goes first because it may refuse: an open network line throws on a change
    // of port. The inactive one is then not reached, and both keep the same port.
    active().setCommPort(port);
    inactive().setCommPort(port);
}

qint16 DeviceSerialControl::CommPort() const
{
    return active().CommPort();
}

void DeviceSerialControl::setSettings(const LineSettings &settings)
{
    // The open one first: its refusal changes nothing anywhere.
    active().setSettings(settings);
    inactive().setSettings(settings);
}

LineSettings DeviceSerialControl::Settings() const
{
    return active().Settings();
}

QByteArray DeviceSerialControl::SettingsShown() const
{
    return active().SettingsShown();
}

void DeviceSerialControl::setRTSEnable(bool enable)
{
    active().setRTSEnable(enable);
    inactive().setRTSEnable(enable);
}

void DeviceSerialControl::setDTREnable(bool enable)
{
    active().setDTREnable(enable);
    inactive().setDTREnable(enable);
}

void DeviceSerialControl::setPortOpen(bool open)
{
    if (!open) {
        // A network connect under way is cancelled too.
        if (m_networkActive || m_network.connecting())
            m_network.setPortOpen(false);
        m_serial.setPortOpen(false);
        return;
    }
    // While a line is open or a connect is under way the selection must stay as it is, so the
    // request goes to the control already in use, which decides what a second open means.
    if (active().PortOpen() || m_network.connecting())
        return active().setPortOpen(true);
    m_networkActive = NetworkAddress::isNetworkName(m_serial.device());
    active().setPortOpen(true);
}

bool DeviceSerialControl::PortOpen() const
{
    return active().PortOpen();
}

void DeviceSerialControl::setRThreshold(qint16 threshold)
{
    active().setRThreshold(threshold);
    inactive().setRThreshold(threshold);
}

qint16 DeviceSerialControl::RThreshold() const
{
    return active().RThreshold();
}

int DeviceSerialControl::CommEvent() const
{
    return active().CommEvent();
}

PortLoss DeviceSerialControl::EventLoss() const
{
    return active().EventLoss();
}

int DeviceSerialControl::InBufferCount() const
{
    return active().InBufferCount();
}

QByteArray DeviceSerialControl::Input()
{
    return active().Input();
}

QByteArray DeviceSerialControl::InputAtMost(qsizetype maxCount)
{
    return active().InputAtMost(maxCount);
}

void DeviceSerialControl::Output(const QByteArray &text)
{
    active().Output(text);
}

void DeviceSerialControl::setPortMap(const PortMap &portMap)
{
    m_serial.setPortMap(portMap);
    m_network.setPortMap(portMap);
}

PortMap DeviceSerialControl::portMap() const
{
    return m_serial.portMap();
}
