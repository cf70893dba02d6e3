#pragma once

// What the monitor log needs of the monitor pane and of the HEX/ASCII option.
// The main window implements it over its text box; tests use an in-memory pane.
// Any of the actions may throw MonitorPaneFull (or another std::exception) when
// the pane cannot take more text; the log then recovers.

#include <QByteArray>

#include <stdexcept>

class MonitorPaneFull : public std::runtime_error {
public:
    MonitorPaneFull() : std::runtime_error("The monitor cannot hold more text") {}
};

class MonitorPane {
public:
    virtual ~MonitorPane() = default;
    // The whole text, 8-bit, lines separated by CR LF.
    virtual QByteArray text() const = 0;
    // Its length, without reading the text back.
    virtual qsizetype textLength() const = 0;
    virtual void setCaretPosition(qsizetype position) = 0;
    virtual void insertAtCaret(const QByteArray &text) = 0;
    virtual void replaceAll(const QByteArray &text) = 0;
    // Replaces the first `length` characters by `text`, the caret anywhere
    // after it. Panes that hold much text do it without rewriting the rest.
    virtual void replaceFront(qsizetype length, const QByteArray &text)
    {
        replaceAll(text + this->text().mid(length));
    }
    // The most text the pane holds, or -1 when it sets no bound of its own.
    virtual qsizetype capacity() const { return -1; }
    // Whether the ASCII option is selected (else HEX).
    virtual bool isAsciiSelected() const = 0;
    // The line written last tells of a step that failed (a refusal, no
    // answer, a bad frame): a pane that can shows it so. Nothing by default.
    virtual void markLastLineFailed() {}
    // Whether the reader holds the view still (scrolled away from the end);
    // cheap to ask. A pane that cannot scroll never holds.
    virtual bool isHeld() const { return false; }
    // While held: where the first line in view begins in the text, so that
    // room is made above it and the lines in view stay. -1 when not held.
    virtual qsizetype heldStart() const { return -1; }
    // Lines that a held view had no room for: they wait in the log's history
    // and come when it follows again; the pane may count them as new.
    virtual void noteLinesWaiting(qsizetype lines) { Q_UNUSED(lines); }
};
