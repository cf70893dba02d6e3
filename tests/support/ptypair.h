#pragma once

// A pseudo-terminal pair for tests: raw, no echo. The control under test opens
// the slave by its path; the test plays the far end through the master.

#include <QByteArray>
#include <QString>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString error() const { return m_error; }

    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    // The pair keeps a descriptor of the slave open, so that the slave never
    // lacks an opener while the control under test closes and reopens it.
    int slaveFd() const { return m_slave; }
    // Closes the pair's descriptor of the slave, so that only the program
    // under test holds it (the tool opens it by its path).
    void releaseSlave();

    // The far end goes away, as when a cable is pulled.
    void closeMaster();

    // Writes all of the bytes to the master.
    bool writeMaster(const QByteArray &bytes);
    // Reads from the master until count bytes came or timeoutMs passed.
    QByteArray readMaster(qsizetype count, int timeoutMs = 10000);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
};
