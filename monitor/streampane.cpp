#include "monitor/streampane.h"

#include "core/terminaltext.h"

#include <QList>

#include <cerrno>
#include <cstring>

void StreamPane::insertAtCaret(const QByteArray &text)
{
    m_written += text.size();
    // The monitor writes CR LF before each line; the stream ends each line
    // with LF, and begins with the first line, not with a break.
    const QList<QByteArray> pieces = text.split('\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray piece = pieces.at(i);
        const bool endsLine = i + 1 < pieces.size();
        if (endsLine && piece.endsWith('\r'))
            piece.chop(1);
        if (!piece.isEmpty()) {
            // The monitor holds 8-bit text: a trace's notes and titles as Latin-1.
            write(TerminalText::shown(QString::fromLatin1(piece)).toUtf8());
            m_lineOpen = true;
            m_started = true;
        }
        if (endsLine && m_started) {
            write("\n");
            m_lineOpen = false;
        }
    }
}

bool StreamPane::finish()
{
    if (m_lineOpen)
        write("\n");
    m_lineOpen = false;
    if (m_error.isEmpty() && std::fflush(m_out) != 0)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    return m_error.isEmpty();
}

void StreamPane::write(const QByteArray &bytes)
{
    if (!m_error.isEmpty() || bytes.isEmpty())
        return;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) != size_t(bytes.size()))
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}
