#pragma once

// Opening and closing the port: the only places where the port changes state.
// Both keep the port status line and the two port menu items in step with the
// port and hand back what failed; whoever called them shows it
// (ShowPortFailure): the message line ("Comm port setting error : " and the
// description) and the failure box.

#include "core/portloss.h"
#include "core/protocolsettings.h"

#include <QString>

class MessageBoxes;
class SerialControl;
class WindowLines;

// What went wrong in opening or closing the port; nothing when all went well.
struct PortFailure {
    // The settings' own failure (MakeSettings), met before the control refused them.
    QString settingsFailure;
    // The serial control's description of its failure.
    QString description;

    bool failed() const { return !settingsFailure.isEmpty() || !description.isEmpty(); }
};

// Applies the settings given and opens the port; nothing when it is open.
PortFailure CommOpen(SerialControl &MSComm1, WindowLines &display, const PortSettings &settings);
// Closes the port; nothing when it is closed.
PortFailure CommClose(SerialControl &MSComm1, WindowLines &display);
// The failure as the window shows it: the settings' failure box first, then
// the message line and the failure box of the control's description.
void ShowPortFailure(const PortFailure &failure, WindowLines &display, MessageBoxes &boxes);

// The device went away and the control closed it (its DeviceLost signal): the
// closed display of CommClose. The loss itself is shown by ShowPortLoss.
void CommLost(SerialControl &MSComm1, WindowLines &display);
// The loss as the window shows it, once: the message line and the failure box.
void ShowPortLoss(const PortLoss &loss, WindowLines &display, MessageBoxes &boxes);
