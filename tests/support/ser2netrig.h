#pragma once

// Debian's ser2net, started by a test on 127.0.0.1 in front of serial devices
// (the simulated unit's ptys): a YAML config written into a folder of the
// rig's own, one connection per device, each on a free port, in raw TCP or
// telnet(rfc2217) mode. ser2net opens a device when a client connects and
// closes it when the client goes. stop() ends it as an operator would
// (SIGTERM); start() again brings it back on the same ports.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Ser2NetRig {
public:
    enum class Mode { Raw, Rfc2217 };
    struct Connection {
        Mode mode = Mode::Rfc2217;
        QString device;
        QString settings = QStringLiteral("9600e71"); // ser2net's form: baud, parity, data, stop
        quint16 port = 0;                             // given by the rig
        bool charDelay = false;                       // ser2net's wait for more characters before it sends
    };

    Ser2NetRig() = default;
    ~Ser2NetRig();

    // Adds a connection before start(); its index. setCharDelay() turns
    // ser2net's own default (a wait of two characters at each block end) back on.
    int add(Mode mode, const QString &device, const QString &settings = QStringLiteral("9600e71"));
    // Starts ser2net and waits (up to boundMs) until every port takes connections.
    bool start(int boundMs, QString *error);
    void setCharDelay(int index, bool on) { m_connections[index].charDelay = on; }
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    quint16 port(int index) const { return m_connections.at(index).port; }
    // The device name the tool opens: rfc2217://127.0.0.1:PORT or tcp://127.0.0.1:PORT.
    QString deviceName(int index) const;
    QString configText() const;
    // What ser2net printed.
    QByteArray output();

private:
    QTemporaryDir m_folder;
    QList<Connection> m_connections;
    QProcess m_process;
    QByteArray m_output;
};
