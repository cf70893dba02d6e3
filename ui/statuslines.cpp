#include "ui/statuslines.h"

#include "link/serialcontrol.h"
#include "session/portsession.h"
#include "ui/devicemenu.h"
#include "ui/elidedlabel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

StatusLines::StatusLines(ElidedLabel &message, ElidedLabel &commStatus, QMenu &portOpen, QAction &portClose)
    : m_message(message), m_commStatus(commStatus), m_portOpen(portOpen), m_portClose(portClose)
{
}

QString StatusLines::labelText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString StatusLines::openDevice() const
{
    return m_deviceMenu && m_session && m_session->portOpen()
               ? m_deviceMenu->details(m_session->serialControl().CommPort())
               : QString();
}

void StatusLines::setCommStatus(const QString &text)
{
    notePortStatus(text);
    // The line is too small for a device path; its tip names the open port's device.
    m_commStatus.setFullText(labelText(text), openDevice());
}

void StatusLines::setMessageLine(const QString &text)
{
    m_message.setFullText(labelText(text));
}

void StatusLines::notePortStatus(const QString &text)
{
    // Opened with its settings, closed, opened again with new ones, lost: the
    // status line says it; the monitor keeps it in its place among the blocks.
    if (text == m_portStatusNoted)
        return;
    m_portStatusNoted = text;
    if (!m_session || !m_session->monitorLog().viewOptions().explain)
        return;
    QString line = labelText(text);
    line.replace(QLatin1Char('\n'), QLatin1String(", "));
    const QString device = openDevice();
    if (!device.isEmpty())
        line += QStringLiteral(" (") + device + QLatin1Char(')');
    m_session->monitorLog().ShowMonitor("   port: " + line.toLatin1(), QByteArray());
}

void StatusLines::setPortOpenEnabled(bool enabled)
{
    m_portOpen.menuAction()->setEnabled(enabled);
}

void StatusLines::setPortCloseEnabled(bool enabled)
{
    m_portClose.setEnabled(enabled);
}

void StatusLines::beep()
{
    QApplication::beep();
}
