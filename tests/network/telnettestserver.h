#pragma once

// A small RFC 2217 server of the tests' own on 127.0.0.1, for what ser2net
// will not do on request: refusing the option, setting other values than
// asked, negotiating oddly, flooding, closing or resetting the connection.
// It takes one client at a time and keeps what the client sent: the raw
// bytes, the line's characters, and each COM-PORT command.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TelnetTestServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Rfc2217,       // greets as ser2net does and answers each command with its value
        RefuseComPort, // answers IAC WILL COM-PORT-OPTION with DONT
        Silent,        // takes the connection and says nothing
        Raw,           // a raw socket: keeps the bytes, answers nothing
    };

    struct Command {
        quint8 code = 0;
        QByteArray value;
    };

    explicit TelnetTestServer(Mode mode, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    void setMode(Mode mode) { m_mode = mode; }
    // Answers SET-DATASIZE with this value instead of the one asked (0: as asked).
    void setDataSizeAnswer(quint8 value) { m_dataSizeAnswer = value; }
    // Sent as soon as a client connects, before anything else.
    void setGreeting(const QByteArray &bytes) { m_greeting = bytes; }

    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    int connections() const { return m_connections; }
    void send(const QByteArray &bytes);
    // Closes the client's connection in order (FIN), or resets it (RST).
    void closeClient();
    void resetClient();

    QByteArray received() const { return m_received; }
    QByteArray data() const { return m_data; }
    QList<Command> commands() const { return m_commands; }

private:
    void takeClient();
    void readClient();
    void take(quint8 byte);
    void commandEnded();

    Mode m_mode;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    int m_connections = 0;
    quint8 m_dataSizeAnswer = 0;
    QByteArray m_greeting;

    enum class State { Data, Iac, Verb, Sub, SubIac };
    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;

    QByteArray m_received;
    QByteArray m_data;
    QList<Command> m_commands;
};
