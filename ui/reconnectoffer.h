#pragma once

// Comm -> Reconnect: after a loss (a network line closed or reset, an adapter
// pulled) the entry names the lost device and opens it again, through the
// same road as choosing its Comm entry. It stays disabled until a port is
// lost and again once any port opens.

#include <QObject>
#include <QString>

class DeviceMenu;
class PortSession;
class QAction;

class ReconnectOffer : public QObject {
    Q_OBJECT
public:
    // The menu must be attached to the window already; both outlive the offer.
    ReconnectOffer(PortSession &session, DeviceMenu &devices, QObject *parent = nullptr);

    QAction *action() const { return m_action; }
    // The Comm entry (1 to 4) that Reconnect opens; 0 before any loss.
    int lostPort() const { return m_lostPort; }

private:
    void portLost();
    void portChanged();
    void reconnect();

    PortSession &m_session;
    DeviceMenu &m_devices;
    QAction *m_action = nullptr;
    int m_lostPort = 0;
};
