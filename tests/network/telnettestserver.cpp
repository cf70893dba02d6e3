#include "tests/network/telnettestserver.h"

#include "link/telnetcodec.h"

#include <sys/socket.h>

using namespace Telnet;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

TelnetTestServer::TelnetTestServer(Mode mode, QObject *parent) : QObject(parent), m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TelnetTestServer::takeClient);
}

bool TelnetTestServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void TelnetTestServer::send(const QByteArray &bytes)
{
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();
    }
}

void TelnetTestServer::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void TelnetTestServer::resetClient()
{
    if (!m_client)
        return;
    // A close with lingering off and no time to linger is a reset.
    const linger off = {1, 0};
    ::setsockopt(int(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
    m_client->abort();
}

void TelnetTestServer::takeClient()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        if (m_client)
            m_client->deleteLater();
        m_client = socket;
        m_state = State::Data;
        connect(socket, &QTcpSocket::readyRead, this, &TelnetTestServer::readClient);
        if (!m_greeting.isEmpty())
            send(m_greeting);
        if (m_mode == Mode::Rfc2217)
            // ser2net 4.3's greeting.
            send(bytes({IAC, WILL, SuppressGoAhead, IAC, DO, SuppressGoAhead, IAC, WILL, Echo, IAC, DONT, Echo, IAC,
                        DO, Binary, IAC, WILL, Binary}));
    }
}

void TelnetTestServer::readClient()
{
    if (!m_client)
        return;
    const QByteArray chunk = m_client->readAll();
    m_received += chunk;
    if (m_mode == Mode::Raw) {
        m_data += chunk;
        return;
    }
    for (char c : chunk)
        take(quint8(c));
}

void TelnetTestServer::take(quint8 byte)
{
    switch (m_state) {
    case State::Data:
        if (byte == IAC)
            m_state = State::Iac;
        else
            m_data.append(char(byte));
        return;
    case State::Iac:
        if (byte == IAC) {
            m_data.append(char(IAC));
            m_state = State::Data;
        } else if (byte == SB) {
            m_sub.clear();
            m_state = State::Sub;
        } else if (byte >= WILL && byte <= DONT) {
            m_verb = byte;
            m_state = State::Verb;
        } else {
            m_state = State::Data;
        }
        return;
    case State::Verb:
        m_state = State::Data;
        if (m_verb == WILL && byte == ComPortOption) {
            if (m_mode == Mode::Rfc2217)
                send(bytes({IAC, DO, ComPortOption}));
            else if (m_mode == Mode::RefuseComPort)
                send(bytes({IAC, DONT, ComPortOption}));
        }
        return;
    case State::Sub:
        if (byte == IAC)
            m_state = State::SubIac;
        else
            m_sub.append(char(byte));
        return;
    case State::SubIac:
        if (byte == SE) {
            m_state = State::Data;
            commandEnded();
        } else {
            m_sub.append(char(byte));
            m_state = State::Sub;
        }
        return;
    }
}

void TelnetTestServer::commandEnded()
{
    if (m_sub.size() < 2 || quint8(m_sub.at(0)) != ComPortOption)
        return;
    Command command{quint8(m_sub.at(1)), m_sub.mid(2)};
    m_commands << command;
    if (m_mode != Mode::Rfc2217 || command.code >= ComPort::ServerOffset)
        return;
    QByteArray value = command.value;
    if (command.code == ComPort::SetDataSize && m_dataSizeAnswer != 0)
        value = QByteArray(1, char(m_dataSizeAnswer));
    QByteArray answer = bytes({IAC, SB, ComPortOption, command.code + ComPort::ServerOffset});
    for (char c : value) {
        answer.append(c);
        if (quint8(c) == IAC)
            answer.append(c);
    }
    send(answer + bytes({IAC, SE}));
}
