/*
 * Queued bytes go out from writeSome() whenever the event loop finds the descriptor writable. The
 * notifier is on only while bytes wait, as an idle line would fire it endlessly.
 */
#include "tests/reliability/farendwriter.h"

#include <cerrno>
#include <unistd.h>

FarEndWriter::FarEndWriter(int fd, QObject *parent)
    : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Write)
{
    m_notifier.setEnabled(false);
    connect(&m_notifier, &QSocketNotifier::activated, this, &FarEndWriter::writeSome);
}

void FarEndWriter::write(const QByteArray &bytes)
{
    m_pending += bytes;
    m_notifier.setEnabled(!m_pending.isEmpty() && !m_failed);
}

void FarEndWriter::writeSome()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return; // the line is full; the notifier says when it takes more
        // The queue is dropped, so isDone() turns true and done() is emitted here too; only
        // failed() tells the difference.
        m_failed = true;
        m_pending.clear();
        break;
    }
    m_notifier.setEnabled(false);
    emit done();
}
