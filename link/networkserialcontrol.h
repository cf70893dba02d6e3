#pragma once

// The serial control over a network line: rfc2217://HOST:PORT (telnet with
// the COM-PORT-OPTION, through TelnetCodec) or tcp://HOST:PORT (a raw socket).
//
// Opening looks the host up, connects and, for RFC 2217, negotiates the option
// and sets baud rate, data size, parity and stop size, taking the server's
// answers back as the values the line now has. The window's event loop runs
// meanwhile (nothing blocks it); the whole open is bounded by
// connectTimeoutMs(), a port that did not open has had nothing written to it,
// and a Port Close in the meantime cancels the open. A change of the settings
// on an open RFC 2217 line is sent and read back the same way.
//
// A raw line has the server's settings: the control stores what it is given
// but cannot set it, and while open SettingsShown() reads "set by the server".
// RTS and DTR go out as SET-CONTROL on an RFC 2217 line.
//
// Receive events, losses and the input read before a close behave as in
// QtSerialControl. A closed connection, a reset, an unknown host, a refused
// connect and a connect that times out each have their cause in words.

#include "core/linesettings.h"
#include "link/networkaddress.h"
#include "link/portmap.h"
#include "link/portmapholder.h"
#include "link/serialcontrol.h"
#include "link/telnetcodec.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostInfo>
#include <QString>

#include <functional>
#include <memory>

class QDeadlineTimer;
class QEventLoop;
class QTcpSocket;

class NetworkSerialControl : public SerialControl, public PortMapHolder {
    Q_OBJECT
public:
    static constexpr int DefaultConnectTimeoutMs = 3000;
    // At most this much of the line's input waits unread; beyond it the
    // socket is left to hold back the server.
    static constexpr qsizetype MaxWaitingBytes = 1 << 20;

    // Looks a host up and calls done with the answer, at once or later.
    using HostLookup = std::function<void(const QString &host, std::function<void(const QHostInfo &)> done)>;

    explicit NetworkSerialControl(const PortMap &portMap = PortMap(), QObject *parent = nullptr);
    ~NetworkSerialControl() override;

    void setCommPort(qint16 port) override;
    qint16 CommPort() const override;
    void setSettings(const LineSettings &settings) override;
    LineSettings Settings() const override;
    QByteArray SettingsShown() const override;
    void setRTSEnable(bool enable) override;
    void setDTREnable(bool enable) override;
    void setPortOpen(bool open) override;
    bool PortOpen() const override;
    void setRThreshold(qint16 threshold) override;
    qint16 RThreshold() const override;
    int CommEvent() const override;
    PortLoss EventLoss() const override;
    int InBufferCount() const override;
    QByteArray Input() override;
    QByteArray InputAtMost(qsizetype maxCount) override;
    void Output(const QByteArray &text) override;

    void setPortMap(const PortMap &portMap) override;
    PortMap portMap() const override;
    QString device() const;

    // The bound of a whole open: lookup, connect and negotiation.
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    // Tests answer lookups themselves; by default QHostInfo does.
    void setHostLookup(HostLookup lookup) { m_lookup = std::move(lookup); }

    // While a connect is under way (the open has not returned yet).
    bool connecting() const { return m_connecting; }
    // The last NOTIFY-LINESTATE and NOTIFY-MODEMSTATE of the server (0 before any).
    quint8 lineState() const { return m_lineState; }
    quint8 modemState() const { return m_modemState; }
    // The line settings as the server last reported them (RFC 2217).
    LineSettings serverLine() const { return m_serverLine; }

private:
    enum class Wait { None, Connect, Negotiation, ReadBack };

    QString deviceName() const;
    void openPort();
    void closePort();
    // Runs the event loop until the current wait is over or the deadline passes; the reason it failed, or empty.
    QString waitFor(Wait wait, const QDeadlineTimer &deadline);
    void finishWait(const QString &failure = QString());
    void startConnect(const NetworkAddress &address);
    void lookedUp(const QHostInfo &info, quint64 generation);
    void sendLine(const LineSettings &line);
    void sendModemLines();
    void writeRaw(const QByteArray &bytes);
    // Compares the server's answers with the settings asked; the mismatch in words, or empty.
    QString readBackMismatch() const;

    void socketReadyRead();
    void readFromSocket();
    void takeNews(const ComPortNews &news);
    void socketError(QAbstractSocket::SocketError error);
    void socketDisconnected();
    QString causeOf(QAbstractSocket::SocketError error) const;
    void lineFailed(const QString &cause);
    void handleLoss(quint64 generation);
    void scheduleDispatch();
    void dispatchReceive();

    PortMap m_portMap;
    HostLookup m_lookup;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;

    qint16 m_commPort = 1;
    LineSettings m_line;
    bool m_rtsEnable = false;
    bool m_dtrEnable = false;
    qint16 m_threshold = 0;

    std::unique_ptr<QTcpSocket> m_socket;
    NetworkAddress m_address;
    TelnetCodec m_codec;
    bool m_open = false;
    bool m_connecting = false;
    int m_lookupId = -1;

    // The wait that an open or a setting change runs, and how it ended.
    Wait m_wait = Wait::None;
    QEventLoop *m_waitLoop = nullptr;
    QString m_waitFailure;
    bool m_waitDone = false;

    // The server's answers to the settings asked (RFC 2217).
    LineSettings m_asked;
    LineSettings m_serverLine;
    int m_answersMissing = 0;
    quint8 m_lineState = 0;
    quint8 m_modemState = 0;

    int m_event = 0;
    PortLoss m_eventLoss;

    QByteArray m_input;
    bool m_unannounced = false;
    bool m_dispatchPending = false;

    quint64 m_generation = 0;
    bool m_lossPending = false;
    QString m_lossReason;
};
