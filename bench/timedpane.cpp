/*
 * Keeps the pane's text and caret in memory and records each caret insert with its time until
 * takeInserts() collects it; replacements are not recorded.
 */
#include "bench/timedpane.h"

#include "bench/processstats.h"

void TimedPane::setCaretPosition(qsizetype position)
{
    // With 10 bytes held, 15 becomes 10 and -1 becomes 0, so the insert position stays within the
    // text.
    m_caret = qBound<qsizetype>(0, position, m_content.size());
}

void TimedPane::insertAtCaret(const QByteArray &text)
{
    const qint64 now = ProcessStats::monotonicNs();
    m_content.insert(m_caret, text);
    m_caret += text.size();
    m_lastInsertNs = now;
    if (keepInserts)
        m_inserts.append({now, text});
}

void TimedPane::replaceAll(const QByteArray &text)
{
    m_content = text;
    m_caret = 0;
}

void TimedPane::replaceFront(qsizetype length, const QByteArray &text)
{
    // In place, as the window's monitor box does it.
    m_content.remove(0, length);
    m_content.prepend(text);
    m_caret = m_content.size();
}

QList<TimedPane::Insert> TimedPane::takeInserts()
{
    QList<Insert> taken;
    taken.swap(m_inserts);
    return taken;
}
