#pragma once

// The far end of a line, played by a test through a pty master: it writes its
// bytes as fast as the line takes them, from the event loop, so that the tool
// under test, on the same thread, keeps running meanwhile.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

class FarEndWriter : public QObject {
    Q_OBJECT
public:
    // fd is non-blocking and stays owned by the caller.
    explicit FarEndWriter(int fd, QObject *parent = nullptr);

    // Queues bytes after those still waiting to go out.
    void write(const QByteArray &bytes);
    bool isDone() const { return m_pending.isEmpty(); }
    bool failed() const { return m_failed; }

signals:
    void done();

private:
    void writeSome();

    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
    bool m_failed = false;
};
