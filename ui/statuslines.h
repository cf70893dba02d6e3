#pragma once

// The window's lines as the port session writes them (WindowLines): the
// message line, the port status line with the open port's device in its tip,
// the Port Open and Port Close entries, the beep; and, with Explain, each
// new port status as a line of its own on the monitor, in its place among
// the blocks.

#include "link/windowlines.h"
#include "ui/devicemenu.h"

#include <QPointer>
#include <QString>

class DeviceMenu;
class ElidedLabel;
class PortSession;
class QAction;
class QMenu;

class StatusLines : public WindowLines {
public:
    StatusLines(ElidedLabel &message, ElidedLabel &commStatus, QMenu &portOpen, QAction &portClose);

    // The session whose port the lines tell of, once it is made.
    void setSession(PortSession *session) { m_session = session; }
    // The menu that knows each Comm entry's device, for the tip and the note.
    void setDeviceMenu(DeviceMenu *devices) { m_deviceMenu = devices; }

    void setCommStatus(const QString &text) override;
    void setMessageLine(const QString &text) override;
    void setPortOpenEnabled(bool enabled) override;
    void setPortCloseEnabled(bool enabled) override;
    void beep() override;

    // Window texts use CR LF between lines; a label breaks at "\n".
    static QString labelText(const QString &text);

private:
    void notePortStatus(const QString &text);
    // The open port's device, or empty.
    QString openDevice() const;

    ElidedLabel &m_message;
    ElidedLabel &m_commStatus;
    QMenu &m_portOpen;
    QAction &m_portClose;
    PortSession *m_session = nullptr;
    QPointer<DeviceMenu> m_deviceMenu; // cleared when the menu goes before the window
    QString m_portStatusNoted;
};
