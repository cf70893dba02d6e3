#include "ui/reconnectoffer.h"

#include "link/serialcontrol.h"
#include "session/portsession.h"
#include "ui/devicemenu.h"

#include <QAction>
#include <QMenu>

ReconnectOffer::ReconnectOffer(PortSession &session, DeviceMenu &devices, QObject *parent)
    : QObject(parent), m_session(session), m_devices(devices)
{
    QMenu *menu = devices.commMenu();
    m_action = new QAction(QStringLiteral("Re&connect"), menu ? static_cast<QObject *>(menu) : this);
    m_action->setObjectName(QStringLiteral("menReconnect"));
    m_action->setEnabled(false);
    m_action->setStatusTip(QStringLiteral("Open the device that was lost again"));
    if (menu) {
        const QList<QAction *> entries = menu->actions();
        const qsizetype at = entries.indexOf(devices.chooseEntry());
        menu->insertAction(at >= 0 && at + 1 < entries.size() ? entries.at(at + 1) : nullptr, m_action);
    }
    connect(m_action, &QAction::triggered, this, &ReconnectOffer::reconnect);
    connect(&session, &PortSession::portLost, this, &ReconnectOffer::portLost);
    // Said when a port opened, among other times.
    connect(&session, &PortSession::countersChanged, this, &ReconnectOffer::portChanged);
}

void ReconnectOffer::portLost()
{
    m_lostPort = m_session.serialControl().CommPort();
    const QString device = m_devices.portDevice(m_lostPort);
    m_action->setText(QStringLiteral("Re&connect Comm %1, %2").arg(m_lostPort).arg(device));
    m_action->setStatusTip(QStringLiteral("Open %1 again on Comm %2").arg(device).arg(m_lostPort));
    m_action->setEnabled(true);
}

void ReconnectOffer::portChanged()
{
    if (m_session.portOpen())
        m_action->setEnabled(false);
}

void ReconnectOffer::reconnect()
{
    if (m_lostPort < 1)
        return;
    // Opened (or not) as the Comm entry opens it: a failure says why in the message line and its box.
    if (m_devices.openEntry(m_lostPort))
        m_action->setEnabled(false);
}
