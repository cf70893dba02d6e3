#pragma once

// The communication monitor's text box. It holds any 8-bit text: an exact copy
// of the content is kept as bytes (CR LF, lone LF and every code 0 to 255 as
// they are), so reading the text back never goes through the widget, and the
// widget shows that copy through Latin-1. CR LF, a lone LF and a lone CR each
// start a new line on the screen.
//
// The box is the record of the line: the operator reads, selects, copies and
// scrolls it (mouse and keyboard), and never types into it.
//
// A burst of text (a unit that never stops sending) reaches the screen in
// batches: text is shown at once while little has been shown lately, and
// beyond that gathered and shown as one insert when the batch interval ends,
// so that the widget lays out, paints and tells accessibility tools (one
// text-inserted event) once per batch, not once per block, and input and
// screen readers are answered in between. The 8-bit copy is always whole.
//
// While the view stands at the end it follows the new lines; once the reader
// scrolls away it holds still, and a button in its corner counts the lines
// that came since ("12 new lines") and brings the end back. A resize keeps
// the newest lines in view while following.

// It is the monitor pane that the monitor log writes to: with the ASCII option
// given, it also answers which of HEX and ASCII is selected.

#include "monitor/monitorpane.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QString>

class FindBar;
class MonitorHighlighter;
class QTextBlock;
class QAbstractButton;
class QToolButton;
class QTimer;

class MonitorBox : public QPlainTextEdit, public MonitorPane {
    Q_OBJECT
public:
    // Enough for a long session; beyond it the monitor log drops the oldest
    // lines. The widget keeps its own copy in 16-bit characters, in a buffer
    // that grows by doubling and is compacted (the dropped text let go) only
    // once it is nine tenths full: at 14 MiB that buffer stays within 32 MiB.
    static constexpr qsizetype DefaultCapacity = 14 * 1024 * 1024;

    // Text shown at once within one batch interval; beyond it, text waits
    // for the interval's end (a few ordinary lines never wait), or until a
    // batch holds MaxBatchChars: a thread held up for a while shows what
    // came in pieces of that size, each laid out in a short time.
    static constexpr qsizetype BatchChars = 4096;
    static constexpr int BatchIntervalMs = 50;
    static constexpr qsizetype MaxBatchChars = 1024 * 1024;

    explicit MonitorBox(QWidget *parent = nullptr);

    QByteArray text() const override { return m_text; }
    qsizetype textLength() const override { return m_text.size(); }

    // The caret as a position in the 8-bit text (0 is before the first
    // character); a position outside the text is clamped to it.
    void setCaretPosition(qsizetype position) override;
    qsizetype caretPosition() const { return m_caret; }

    // Inserts at the caret and leaves the caret after the insert; the new end
    // scrolls into view. Throws MonitorPaneFull when the text would outgrow
    // the capacity, and then changes nothing.
    void insertAtCaret(const QByteArray &text) override;
    // The whole text replaced, the caret at its start. Throws MonitorPaneFull
    // for a text beyond the capacity.
    void replaceAll(const QByteArray &text) override;
    // The first `length` characters replaced by `text` (the rest is not shown
    // afresh), the caret at the end. `length` should not split a CR LF.
    // Throws MonitorPaneFull when the result would outgrow the capacity.
    void replaceFront(qsizetype length, const QByteArray &text) override;

    // The option whose selection means ASCII mode (HEX otherwise).
    void setAsciiOption(const QAbstractButton *option) { m_asciiOption = option; }
    bool isAsciiSelected() const override;
    // Drawn bold in the palette's highlight colour (monitorhighlighter.h).
    void markLastLineFailed() override;
    // Whether the line (a block of the document) is marked failed.
    static bool isMarkedFailed(const QTextBlock &line);

    qsizetype capacity() const override { return m_capacity; }
    bool isHeld() const override { return !m_following; }
    qsizetype heldStart() const override;
    void noteLinesWaiting(qsizetype lines) override { countHeldLines(lines); }
    void setCapacity(qsizetype capacity) { m_capacity = capacity; }

    // What the screen shows for an 8-bit text: Latin-1, with every line break
    // (CR LF, LF, CR) as one "\n".
    static QString displayText(const QByteArray &text);

    // The system's fixed-pitch font, at the largest pixel size (at most
    // maxPixelSize) at which each of the lines fits the box's width without
    // wrapping, and never below the desktop's fixed-pitch size (nor
    // minPixelSize): lines that do not fit then wrap. Fitted again as the box
    // grows or shrinks.
    void fitFixedFontTo(const QList<QByteArray> &lines, int maxPixelSize = 13, int minPixelSize = 6);
    // The width that a line of text has in the box before it wraps.
    int lineWidth() const;

    // Whether new lines scroll into view (the view stands at the end), and how
    // many came while it held still.
    bool isFollowing() const { return m_following; }
    qsizetype newLinesWhileHeld() const { return m_heldLines; }
    // Scrolls to the end and follows again.
    void followEnd();

    // Whether text waits for the end of the batch interval, and showing it now.
    bool hasPendingText() const { return !m_pending.isEmpty(); }
    void showPendingText();

    // The find bar at the foot of the box, hidden until opened (findbar.h).
    FindBar *findBar() const { return m_findBar; }

signals:
    void followingChanged(bool following);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFixedFont();

    // Room in the 8-bit copy for `added` more bytes, grown by doubling but
    // never beyond the capacity.
    void reserveFor(qsizetype added);
    void showFromScratch();
    void appendToWidget(const QString &shown, qsizetype newLines);
    void afterInsert(qsizetype newLines);
    // The "N new lines" button while the view holds still.
    void countHeldLines(qsizetype lines);
    void takeScroll(int value);
    bool endInView() const;
    void takeRange(int maximum);
    void setFollowing(bool following);
    void placeNewLinesButton();
    void placeFindBar();

    QByteArray m_text;
    // Shown text that waits for the batch interval's end, and its lines.
    QString m_pending;
    qsizetype m_pendingLines = 0;
    qsizetype m_pendingBreaks = 0; // the line breaks ("\n") in m_pending, counted as it grows
    qsizetype m_pendingBytes = 0; // the end of the 8-bit text that they show
    // The lines marked failed among them: how many lines after the widget's last.
    QList<int> m_pendingMarks;
    QTimer *m_batchTimer = nullptr;
    QElapsedTimer m_batchStart; // the interval of the last text shown
    qsizetype m_batchShown = 0; // characters shown in that interval
    qsizetype m_caret = 0;
    qsizetype m_capacity = DefaultCapacity;
    bool m_writing = false; // true while the box itself changes the widget
    bool m_following = true;
    qsizetype m_heldLines = 0;
    QToolButton *m_newLines = nullptr;
    FindBar *m_findBar = nullptr;
    MonitorHighlighter *m_highlighter = nullptr;
    const QAbstractButton *m_asciiOption = nullptr; // a sibling: it lives as long as the box
    QList<QByteArray> m_fitLines; // the lines the font is sized to, if any
    int m_maxPixelSize = 13;
    int m_minPixelSize = 6;
};
