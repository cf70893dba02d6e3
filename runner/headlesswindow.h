#pragma once

// The window's services for an engine that runs without one: its lines
// (WindowLines: the message line, the port status, the beep) and the monitor
// pane (MonitorPane). They are kept, not shown. The monitor's text is not
// kept at all: the run reports from the engine's line events, so the pane
// only counts its length and a long run holds no growing text.

#include "core/messagetexts.h"
#include "monitor/monitorpane.h"
#include "link/windowlines.h"

#include <QString>

class HeadlessWindow : public WindowLines, public MonitorPane {
public:
    // WindowLines: one message line, as in the window.
    void setMessageLine(const QString &text) override { m_messageLine = text; }
    void beep() override { ++m_beeps; }
    void setCommStatus(const QString &text) override { m_commStatus = text; }
    void setPortOpenEnabled(bool) override {}
    void setPortCloseEnabled(bool) override {}

    // MonitorPane
    QByteArray text() const override { return QByteArray(); }
    qsizetype textLength() const override { return m_textLength; }
    void setCaretPosition(qsizetype) override {}
    void insertAtCaret(const QByteArray &text) override { m_textLength += text.size(); }
    void replaceAll(const QByteArray &text) override { m_textLength = text.size(); }
    bool isAsciiSelected() const override { return false; }

    QString messageLine() const { return m_messageLine; }
    QString commStatus() const { return m_commStatus; }
    int beeps() const { return m_beeps; }

private:
    QString m_messageLine;
    QString m_commStatus = QString::fromLatin1(MessageTexts::PortClosedStatus);
    qsizetype m_textLength = 0;
    int m_beeps = 0;
};
