#pragma once

// An in-memory monitor pane that notes when each line arrives. The monitor
// log writes a received block the moment its gathering ends, so the time of
// an "RD:" line is the time at which the tool finished gathering that block.

#include "monitor/monitorpane.h"

#include <QByteArray>
#include <QList>

class TimedPane : public MonitorPane {
public:
    struct Insert {
        qint64 timeNs = 0; // CLOCK_MONOTONIC
        QByteArray text;   // as inserted: CR LF, the prefix, the converted block
    };

    QByteArray text() const override { return m_content; }
    qsizetype textLength() const override { return m_content.size(); }
    void setCaretPosition(qsizetype position) override;
    void insertAtCaret(const QByteArray &text) override;
    void replaceAll(const QByteArray &text) override;
    void replaceFront(qsizetype length, const QByteArray &text) override;
    bool isAsciiSelected() const override { return ascii; }

    // The inserts since the last call, oldest first.
    QList<Insert> takeInserts();
    // CLOCK_MONOTONIC of the latest insert, 0 before the first.
    qint64 lastInsertNs() const { return m_lastInsertNs; }
    // Bytes that the pane's text holds in memory (its capacity).
    qsizetype heldBytes() const { return m_content.capacity(); }

    bool ascii = false;
    // When false no inserts are kept, only the text.
    bool keepInserts = true;

private:
    QByteArray m_content;
    qsizetype m_caret = 0;
    QList<Insert> m_inserts;
    qint64 m_lastInsertNs = 0;
};
