#include "ui/monitorbox.h"

#include "monitor/monitorpane.h"
#include "ui/findbar.h"
#include "ui/fixedpitchfont.h"
#include "ui/monitorhighlighter.h"
#include "ui/monitorlayout.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <utility>

namespace {

// Sets a flag for the lifetime of the scope.
class WritingScope {
public:
    explicit WritingScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~WritingScope() { m_flag = false; }

private:
    bool &m_flag;
};

// The lines that a text begins on the screen: each CR LF, lone LF and lone CR.
qsizetype lineBreaksIn(const QByteArray &text)
{
    qsizetype breaks = text.count('\n');
    for (qsizetype at = text.indexOf('\r'); at >= 0; at = text.indexOf('\r', at + 1))
        if (at + 1 >= text.size() || text.at(at + 1) != '\n')
            ++breaks;
    return breaks;
}

// How many characters the first `length` bytes of a text take on the screen:
// one for each code, none for the LF of a CR LF.
qsizetype displayLength(const QByteArray &text, qsizetype length)
{
    qsizetype pairs = 0;
    for (qsizetype at = text.indexOf('\r'); at >= 0 && at + 1 < length; at = text.indexOf('\r', at + 1))
        if (text.at(at + 1) == '\n')
            ++pairs;
    return length - pairs;
}

} // namespace

MonitorBox::MonitorBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // Wrapped lines continue indented past their marks.
    auto *text = new QTextDocument(this);
    text->setDocumentLayout(new MonitorLayout(text));
    setDocument(text);
    text->setDefaultFont(font());
    m_highlighter = new MonitorHighlighter(text, palette());
    // A long session writes many lines; an undo history of them is of no use.
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // The record of the line: read, selected, copied and scrolled, never typed into.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &MonitorBox::takeScroll);
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) { takeRange(maximum); });

    m_newLines = new QToolButton(this);
    m_newLines->setObjectName(QStringLiteral("butNewLines"));
    m_newLines->setToolTip(QStringLiteral("Lines came while the view held still; show the newest and follow them"));
    m_newLines->setAccessibleName(QStringLiteral("Show new lines"));
    m_newLines->setFocusPolicy(Qt::NoFocus); // Ctrl+End does the same from the keyboard
    m_newLines->setCursor(Qt::ArrowCursor);
    m_newLines->hide();
    connect(m_newLines, &QToolButton::clicked, this, &MonitorBox::followEnd);

    m_findBar = new FindBar(this, this);
    m_findBar->installEventFilter(this); // shown or hidden: the text makes room
    // A search finds the newest lines too, those that wait for their batch.
    connect(m_findBar, &FindBar::aboutToSearch, this, &MonitorBox::showPendingText);

    m_batchTimer = new QTimer(this);
    m_batchTimer->setSingleShot(true);
    connect(m_batchTimer, &QTimer::timeout, this, &MonitorBox::showPendingText);
}

bool MonitorBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_findBar && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeFindBar();
    return QPlainTextEdit::eventFilter(watched, event);
}

void MonitorBox::placeFindBar()
{
    const bool shown = m_findBar->isVisible();
    const int height = shown ? m_findBar->sizeHint().height() : 0;
    // The text stands above the bar, never under it.
    setViewportMargins(0, 0, 0, height);
    if (shown) {
        // Below the text, beside the bar: the scroll bar stays whole.
        const QRect text = viewport()->geometry();
        m_findBar->setGeometry(text.left(), text.bottom() + 1, text.width(), height);
    }
    placeNewLinesButton();
}

QString MonitorBox::displayText(const QByteArray &text)
{
    // Latin-1: the code is the character. Only the CRs need a look: the runs
    // between them are converted whole.
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype from = 0;
    while (from < size) {
        const qsizetype cr = text.indexOf('\r', from);
        const qsizetype end = cr < 0 ? size : cr;
        out.append(QLatin1StringView(text.constData() + from, end - from));
        if (cr < 0)
            break;
        out.append(QLatin1Char('\n'));
        from = cr + 1 < size && text.at(cr + 1) == '\n' ? cr + 2 : cr + 1;
    }
    return out;
}

void MonitorBox::markLastLineFailed()
{
    // The last line with text: a note or block written just before. When it
    // waits for its batch, it is marked as the batch is shown, so that a
    // flood of failed steps still changes the widget once per batch.
    const qsizetype lastText = m_pending.size() - 1 - [this] {
        qsizetype breaks = 0;
        while (breaks < m_pending.size() && m_pending.at(m_pending.size() - 1 - breaks) == QLatin1Char('\n'))
            ++breaks;
        return breaks;
    }();
    if (lastText >= 0) {
        // Counted from the widget's last line, which the waiting text
        // continues: the breaks in the waiting text, less those after its last text.
        const qsizetype trailing = m_pending.size() - 1 - lastText;
        m_pendingMarks.append(int(m_pendingBreaks - trailing));
        return;
    }
    QTextBlock line = document()->lastBlock();
    while (line.isValid() && line.text().isEmpty() && line.previous().isValid())
        line = line.previous();
    if (!line.isValid())
        return;
    line.setUserState(MonitorHighlighter::FailedState);
    m_highlighter->rehighlightBlock(line);
}

qsizetype MonitorBox::heldStart() const
{
    if (m_following)
        return -1;
    // The first line in view, found in the 8-bit text by its number: each
    // CR LF, lone CR and lone LF begins a line, as on the screen.
    const int wanted = firstVisibleBlock().blockNumber();
    int line = 0;
    const char *data = m_text.constData();
    const qsizetype size = m_text.size();
    for (qsizetype at = 0; at < size && line < wanted; ++at) {
        if (data[at] == '\r') {
            if (at + 1 < size && data[at + 1] == '\n')
                ++at;
        } else if (data[at] != '\n') {
            continue;
        }
        if (++line == wanted)
            return at + 1;
    }
    return 0;
}

bool MonitorBox::isMarkedFailed(const QTextBlock &line)
{
    return line.userState() == MonitorHighlighter::FailedState;
}

void MonitorBox::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_highlighter->setPalette(palette());
}

bool MonitorBox::isAsciiSelected() const
{
    return m_asciiOption && m_asciiOption->isChecked();
}

void MonitorBox::setCaretPosition(qsizetype position)
{
    // The writing position only: the reader's caret and selection stay.
    m_caret = qBound(qsizetype(0), position, m_text.size());
}

void MonitorBox::insertAtCaret(const QByteArray &text)
{
    if (text.size() > m_capacity - m_text.size())
        throw MonitorPaneFull();
    if (text.isEmpty())
        return;
    // Where the view stands decides: the caret may have scrolled it unseen.
    takeScroll(verticalScrollBar()->value());

    if (m_caret != m_text.size()) {
        // Not the monitor log's way of writing; rare enough to show afresh.
        m_text.insert(m_caret, text);
        m_caret += text.size();
        const qsizetype waited = m_pendingLines; // shown with the rest now
        showFromScratch();
        afterInsert(lineBreaksIn(text) + waited);
        return;
    }

    // The common case: a new line at the end. Only the new characters go to
    // the widget. An LF that completes a CR already shown as a line break adds
    // nothing on the screen.
    const bool completesPair = m_text.endsWith('\r') && text.startsWith('\n');
    const QString shown = displayText(completesPair ? text.mid(1) : text);
    reserveFor(text.size());
    m_text += text;
    m_caret = m_text.size();
    const qsizetype newLines = lineBreaksIn(text);

    // Within the budget of the interval, shown at once; beyond it, gathered
    // until the interval ends.
    if (!m_batchStart.isValid() || m_batchStart.elapsed() >= BatchIntervalMs) {
        m_batchStart.start();
        m_batchShown = 0;
    }
    if (m_pending.isEmpty() && m_batchShown + shown.size() <= BatchChars) {
        m_batchShown += shown.size();
        appendToWidget(shown, newLines);
        return;
    }
    m_pending += shown;
    m_pendingBreaks += shown.count(QLatin1Char('\n'));
    m_pendingLines += newLines;
    m_pendingBytes += text.size();
    if (m_pending.size() >= MaxBatchChars) {
        showPendingText();
        return;
    }
    if (!m_batchTimer->isActive())
        m_batchTimer->start(qMax<qint64>(1, BatchIntervalMs - m_batchStart.elapsed()));
}

void MonitorBox::reserveFor(qsizetype added)
{
    const qsizetype needed = m_text.size() + added;
    if (needed <= m_text.capacity())
        return;
    // QByteArray's own growth would double a full pane's copy past the capacity.
    m_text.reserve(qMax(needed, qMin(m_capacity, 2 * m_text.size())));
}

void MonitorBox::showPendingText()
{
    m_batchTimer->stop();
    if (m_pending.isEmpty())
        return;
    const QString shown = std::exchange(m_pending, QString());
    m_pendingBreaks = 0;
    const qsizetype newLines = std::exchange(m_pendingLines, 0);
    m_pendingBytes = 0;
    // A batch of its own begins: what comes within the interval waits for it.
    m_batchStart.start();
    m_batchShown = BatchChars;
    appendToWidget(shown, newLines);
}

void MonitorBox::appendToWidget(const QString &shown, qsizetype newLines)
{
    {
        WritingScope scope(m_writing);
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        const int lastLine = document()->blockCount() - 1;
        // One change of the document: the marks of failed lines are in place
        // before the highlighter and the layout see the new lines.
        cursor.beginEditBlock();
        cursor.insertText(shown);
        for (const int after : std::exchange(m_pendingMarks, {})) {
            QTextBlock line = document()->findBlockByNumber(lastLine + after);
            if (line.isValid())
                line.setUserState(MonitorHighlighter::FailedState);
        }
        cursor.endEditBlock();
    }
    afterInsert(newLines);
}

void MonitorBox::replaceAll(const QByteArray &text)
{
    if (text.size() > m_capacity)
        throw MonitorPaneFull();
    m_text = text;
    m_caret = 0;
    showFromScratch();
    setFollowing(true);
}

void MonitorBox::replaceFront(qsizetype length, const QByteArray &text)
{
    length = qBound(qsizetype(0), length, m_text.size());
    if (text.size() > m_capacity - (m_text.size() - length))
        throw MonitorPaneFull();
    // The waiting text is at the end: only a front that reaches into it
    // needs it on the screen first.
    if (length > m_text.size() - m_pendingBytes)
        showPendingText();
    const int shownLength = int(displayLength(m_text, length));
    const QString shownFront = displayText(text);
    // A reader who holds still keeps the same lines in view: the first of
    // them moves up by what the front loses.
    const int firstShown = firstVisibleBlock().position();
    {
        WritingScope scope(m_writing);
        QTextCursor cursor(document());
        // One change of the document: the cursor does not lay out the line
        // it ends on to learn where it stands on the screen.
        cursor.beginEditBlock();
        cursor.setPosition(shownLength, QTextCursor::KeepAnchor);
        cursor.insertText(shownFront);
        cursor.endEditBlock();
    }
    // In place: the kept text moves to the front of the same buffer, which
    // keeps its room for the lines to come.
    if (text.size() <= length) {
        char *data = m_text.data();
        std::memmove(data + text.size(), data + length, size_t(m_text.size() - length));
        std::memcpy(data, text.constData(), size_t(text.size()));
        m_text.truncate(m_text.size() - (length - text.size()));
    } else {
        m_text.replace(0, length, text);
    }
    m_caret = m_text.size();
    if (!m_following) {
        const int kept = qMax(0, firstShown - shownLength + int(shownFront.size()));
        const QTextBlock first = document()->findBlock(kept);
        WritingScope scope(m_writing);
        verticalScrollBar()->setValue(first.isValid() ? first.firstLineNumber() : 0);
    } else {
        followEnd();
    }
}

int MonitorBox::lineWidth() const
{
    // What the plain text layout gives a line: the viewport less the
    // document's margins and the caret. The vertical bar is always there.
    const int viewportWidth = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    return viewportWidth - 2 * int(document()->documentMargin()) - cursorWidth();
}

void MonitorBox::fitFixedFontTo(const QList<QByteArray> &lines, int maxPixelSize, int minPixelSize)
{
    m_fitLines = lines;
    m_maxPixelSize = maxPixelSize;
    m_minPixelSize = minPixelSize;
    applyFixedFont();
}

void MonitorBox::applyFixedFont()
{
    QFont fixed = FixedPitchFont();
    // Latin-1 in a fixed-pitch font needs no shaping: each character is its
    // glyph. Laying out a long block's lines then costs a fraction.
    fixed.setStyleStrategy(QFont::StyleStrategy(fixed.styleStrategy() | QFont::PreferNoShaping));
    // Never below the desktop's own fixed-pitch size: a line that does not
    // fit wraps instead.
    const int desktopPixels = QFontInfo(fixed).pixelSize();
    const int smallest = qMax(m_minPixelSize, desktopPixels);
    const int largest = qMax(m_maxPixelSize, smallest);
    const int available = lineWidth();
    for (int pixels = largest; pixels >= smallest; --pixels) {
        fixed.setPixelSize(pixels);
        const QFontMetrics metrics(fixed);
        int widest = 0;
        for (const QByteArray &line : m_fitLines)
            widest = qMax(widest, metrics.horizontalAdvance(QString::fromLatin1(line)));
        if (widest < available)
            break;
    }
    // A new size lays the whole text out again: only when it changes.
    if (fixed != font())
        setFont(fixed);
}

void MonitorBox::keyPressEvent(QKeyEvent *event)
{
    // "All" is all that came, the text that waits for its batch too.
    if (event->matches(QKeySequence::SelectAll) && hasPendingText())
        showPendingText();
    QPlainTextEdit::keyPressEvent(event);
    // Keys and the caret scroll the view with the bar's signals blocked.
    takeScroll(verticalScrollBar()->value());
}

void MonitorBox::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's Select All takes what waits as well.
    if (hasPendingText())
        showPendingText();
    QPlainTextEdit::contextMenuEvent(event);
}

void MonitorBox::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (!m_fitLines.isEmpty())
        applyFixedFont();
    placeFindBar();
    if (m_following) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    }
}

void MonitorBox::showFromScratch()
{
    // The whole text is shown afresh, what waited with it.
    m_pending.clear();
    m_pendingBreaks = 0;
    m_pendingLines = 0;
    m_pendingBytes = 0;
    m_pendingMarks.clear();
    m_batchTimer->stop();
    WritingScope scope(m_writing);
    setPlainText(displayText(m_text));
}

void MonitorBox::countHeldLines(qsizetype lines)
{
    m_heldLines += lines;
    const QString count = m_heldLines == 1 ? QStringLiteral("1 new line")
                                           : QStringLiteral("%1 new lines").arg(m_heldLines);
    m_newLines->setText(count + QStringLiteral(" \u2193"));
    m_newLines->setAccessibleDescription(count);
    m_newLines->adjustSize();
    placeNewLinesButton();
    m_newLines->show();
}

void MonitorBox::afterInsert(qsizetype newLines)
{
    if (!m_following) {
        countHeldLines(newLines);
        return;
    }
    // The screen is painted once for all the lines of a burst: until the
    // event loop runs again, the scrolling only moves the view, without
    // copying the screen's pixels for every line.
    if (viewport()->updatesEnabled()) {
        viewport()->setUpdatesEnabled(false);
        QTimer::singleShot(0, this, [this] { viewport()->setUpdatesEnabled(true); });
    }
    // The bar at its end shows the last line, without working out where a
    // caret stands on the screen.
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MonitorBox::followEnd()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    setFollowing(true);
}

void MonitorBox::takeScroll(int value)
{
    // Only the reader's scrolling (bar, wheel, keys) changes whether the view follows.
    if (m_writing)
        return;
    Q_UNUSED(value);
    setFollowing(endInView());
}

bool MonitorBox::endInView() const
{
    // At its end the bar shows the last line at the foot of the view; a caret
    // brought into view (Ctrl+End) may stop a line short of it.
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - 1;
}

void MonitorBox::takeRange(int maximum)
{
    // New lines, or lines laid out again for a new width: the end stays in view.
    if (m_following)
        verticalScrollBar()->setValue(maximum);
}

void MonitorBox::setFollowing(bool following)
{
    if (following) {
        m_heldLines = 0;
        m_newLines->hide();
    }
    if (following == m_following)
        return;
    m_following = following;
    emit followingChanged(following);
}

void MonitorBox::placeNewLinesButton()
{
    const QRect area = viewport()->geometry();
    const QSize size = m_newLines->sizeHint();
    m_newLines->setGeometry(area.right() - size.width() - 4, area.bottom() - size.height() - 4, size.width(),
                            size.height());
    m_newLines->raise();
}
