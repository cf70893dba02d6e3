#pragma once

// Opening and closing the port: the only places where the port changes state.
// Both keep the port status line and the two port menu items in step with the
// port, and report a failure of the serial control in the message line
// ("Comm port setting error : " and the description) and in the failure box.

#include "core/protocolsettings.h"

class SerialControl;
class WindowLines;

// Applies the settings given and opens the port; nothing when it is open.
// The failure's description when it failed, else empty.
QString CommOpen(SerialControl &MSComm1, WindowLines &display, const PortSettings &settings);
// Closes the port; nothing when it is closed. The failure's description when
// it failed, else empty.
QString CommClose(SerialControl &MSComm1, WindowLines &display);
// The device went away and the control closed it (its DeviceLost signal): the
// closed display of CommClose, the loss as the message line and in the failure box.
void CommLost(SerialControl &MSComm1, WindowLines &display, const QString &description);
