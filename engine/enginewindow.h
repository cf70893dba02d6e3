#pragma once

#include <QString>

// The window services that the engine uses besides the monitor and the message
// boxes (those go through MonitorLog and the MessageReporter).
class EngineWindow {
public:
    virtual ~EngineWindow() = default;
    virtual void setMessageLine(const QString &text) = 0; // labMessage
    virtual void beep() = 0;
};
