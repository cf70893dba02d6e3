#pragma once

#include <QString>

// The lines of the window that the port procedures and the engine write: the
// message line (labMessage), the port status line (labCommStatus), the enabled
// state of the Port Open submenu and the Port Close entry, and the beep. The
// main window implements it; unattended runs and tests record it instead.
class WindowLines {
public:
    virtual ~WindowLines() = default;
    virtual void setMessageLine(const QString &text) = 0;
    virtual void setCommStatus(const QString &text) = 0;
    virtual void setPortOpenEnabled(bool enabled) = 0;
    virtual void setPortCloseEnabled(bool enabled) = 0;
    virtual void beep() = 0;
};
