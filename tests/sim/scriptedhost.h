#pragma once

// A host written straight on the slave side of the unit's pty with POSIX calls:
// it sets its line (baud rate and stop bits are what a pty keeps), sends
// blocks, and reads the unit's answers with their arrival times. Frames are
// built here on their own, so that the tests do not lean on the unit's code.

#include <QByteArray>
#include <QString>

class ScriptedHost {
public:
    ScriptedHost() = default;
    ~ScriptedHost();

    ScriptedHost(const ScriptedHost &) = delete;
    ScriptedHost &operator=(const ScriptedHost &) = delete;

    bool open(const QString &path, int baudRate = 9600, int stopBits = 1);
    void close();
    bool setLine(int baudRate, int stopBits);

    // Writes the block in one go; returns the monotonic time just before.
    qint64 send(const QByteArray &block);
    // Writes all of a long block, waiting while the pty is full.
    bool sendAll(const QByteArray &block, int timeoutMs = 10000);
    // Reads until count bytes came or timeoutMs passed; returns what came.
    // lastArrivalNs() is when the last of them was read.
    QByteArray read(int count, int timeoutMs = 5000);
    // Everything that comes within ms (nothing, for a silent unit).
    QByteArray collect(int ms);
    // True when the line broke: a read fails with EIO or finds the end.
    bool waitForHangUp(int timeoutMs = 5000);

    qint64 lastArrivalNs() const { return lastArrival; }
    static qint64 nowNs();

    // STX, text, ETX and the BCC in mode 1 or 2.
    static QByteArray frame(const QByteArray &text, int bccMode = 1);
    // The same with a check value one off.
    static QByteArray badFrame(const QByteArray &text, int bccMode = 1);

private:
    int fd = -1;
    qint64 lastArrival = 0;
};
