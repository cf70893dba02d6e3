#pragma once

// Receive events of a serial control set to a threshold for as long as this
// lives. When the scope ends normally the threshold goes to the value given,
// or back to the one found on entry; when an error of the control ends it, the
// threshold is left as it is (nothing is repaired after a failure, and the
// next open of the port sets it anew).

#include "link/serialcontrol.h"

#include <exception>

class ReceiveEventsScope {
public:
    ReceiveEventsScope(SerialControl &control, qint16 during)
        : ReceiveEventsScope(control, during, control.RThreshold())
    {
    }
    ReceiveEventsScope(SerialControl &control, qint16 during, qint16 after)
        : m_control(control), m_after(after), m_exceptions(std::uncaught_exceptions())
    {
        if (m_control.RThreshold() != during)
            m_control.setRThreshold(during);
    }
    ~ReceiveEventsScope() noexcept(false)
    {
        if (std::uncaught_exceptions() == m_exceptions)
            m_control.setRThreshold(m_after);
    }
    ReceiveEventsScope(const ReceiveEventsScope &) = delete;
    ReceiveEventsScope &operator=(const ReceiveEventsScope &) = delete;

private:
    SerialControl &m_control;
    qint16 m_after;
    int m_exceptions;
};
