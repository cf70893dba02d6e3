#pragma once

// A monitor pane that keeps nothing: each line the monitor log writes goes
// straight to a stream (standard output), as the text a terminal can show
// safely (core/terminaltext.h), its lines ending with LF. So a trace of any
// size prints in the monitor's lines with constant memory.

#include "monitor/monitorpane.h"

#include <QString>

#include <cstdio>

class StreamPane : public MonitorPane {
public:
    explicit StreamPane(std::FILE *out) : m_out(out) {}

    QByteArray text() const override { return QByteArray(); }
    qsizetype textLength() const override { return m_written; }
    void setCaretPosition(qsizetype) override {}
    void insertAtCaret(const QByteArray &text) override;
    void replaceAll(const QByteArray &) override {}
    void replaceFront(qsizetype, const QByteArray &) override {}
    bool isAsciiSelected() const override { return false; }

    // Ends the last line and flushes; false with error() when the stream
    // failed at any point.
    bool finish();
    QString error() const { return m_error; }

private:
    void write(const QByteArray &bytes);

    std::FILE *m_out;
    qsizetype m_written = 0; // the monitor's characters, as the log counts them
    bool m_started = false;  // a line was written
    bool m_lineOpen = false; // a line was begun and not yet ended
    QString m_error;
};
