#pragma once

#include <QString>

// What the port procedures show: the port status line, the message line and the
// enabled state of the Port Open submenu and the Port Close entry. The main
// window implements it; tests use a recorder.
class PortDisplay {
public:
    virtual ~PortDisplay() = default;
    virtual void setCommStatus(const QString &text) = 0;
    virtual void setMessageLine(const QString &text) = 0;
    virtual void setPortOpenEnabled(bool enabled) = 0;
    virtual void setPortCloseEnabled(bool enabled) = 0;
};
