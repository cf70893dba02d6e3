#pragma once

// An in-memory monitor pane and HEX/ASCII option, for tests of everything that
// writes to the monitor. It counts reads of the whole text, can hold a limited
// amount of text, and can be told to fail at any of its actions.

#include "monitor/monitorpane.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class MemoryPane : public MonitorPane {
public:
    QByteArray text() const override;
    qsizetype textLength() const override;
    void setCaretPosition(qsizetype position) override;
    void insertAtCaret(const QByteArray &text) override;
    void replaceAll(const QByteArray &text) override;
    void replaceFront(qsizetype length, const QByteArray &text) override;
    qsizetype capacity() const override { return capacityLimit; }
    bool isAsciiSelected() const override;
    // Where each mark stood: the index in lines() of the line marked.
    void markLastLineFailed() override { failedLines << lines().size() - 1; }

    // The lines of the content, split at CR LF (the first is what stands before
    // the first CR LF, usually the start-up text or empty).
    QList<QByteArray> lines() const;

    QByteArray content;
    qsizetype caret = 0;
    bool ascii = false;
    // Inserting beyond this many characters fails with MonitorPaneFull, and
    // capacity() tells it; -1 is no limit.
    qsizetype capacityLimit = -1;
    // Member name ("textLength", "setCaretPosition", "insertAtCaret",
    // "replaceAll", "replaceFront", "isAsciiSelected") -> how many more calls of it fail; -1 for all.
    mutable QHash<QString, int> failing;

    mutable int textReads = 0;
    int replaceAllCalls = 0;
    int replaceFrontCalls = 0;
    QList<qsizetype> failedLines;

private:
    void failIf(const char *member) const;
};
