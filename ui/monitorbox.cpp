#include "ui/monitorbox.h"

#include "monitor/monitorpane.h"
#include "ui/fixedpitchfont.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// The 8-bit text of what the operator left in the widget. Line breaks become
// CR LF, characters beyond Latin-1 a question mark.
QByteArray eightBitFromWidget(const QString &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (const QChar ch : raw) {
        const char16_t unit = ch.unicode();
        if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator)
            out.append("\r\n");
        else if (unit <= 0xFF)
            out.append(char(unit));
        else
            out.append('?');
    }
    return out;
}

// Sets a flag for the lifetime of the scope.
class WritingScope {
public:
    explicit WritingScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~WritingScope() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

MonitorBox::MonitorBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // A long session writes many lines; an undo history of them is of no use.
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &MonitorBox::followOperatorEdit);
}

QString MonitorBox::displayText(const QByteArray &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar code = uchar(text.at(i));
        if (code == '\r') {
            out.append(QLatin1Char('\n'));
            if (i + 1 < size && text.at(i + 1) == '\n')
                ++i;
        } else {
            out.append(QLatin1Char(char(code))); // Latin-1: the code is the character
        }
    }
    return out;
}

bool MonitorBox::isAsciiSelected() const
{
    return m_asciiOption && m_asciiOption->isChecked();
}

void MonitorBox::setCaretPosition(qsizetype position)
{
    m_caret = qBound(qsizetype(0), position, m_text.size());
    if (m_caret == m_text.size()) {
        moveWidgetCaretToEnd();
        return;
    }
    WritingScope scope(m_writing);
    QTextCursor cursor(document());
    cursor.setPosition(int(displayText(m_text.left(m_caret)).size()));
    setTextCursor(cursor);
}

void MonitorBox::insertAtCaret(const QByteArray &text)
{
    if (text.size() > m_capacity - m_text.size())
        throw MonitorPaneFull();
    if (text.isEmpty())
        return;

    if (m_caret != m_text.size()) {
        // Not the monitor log's way of writing; rare enough to show afresh.
        m_text.insert(m_caret, text);
        m_caret += text.size();
        showFromScratch();
        setCaretPosition(m_caret);
        return;
    }

    // The common case: a new line at the end. Only the new characters go to
    // the widget. An LF that completes a CR already shown as a line break adds
    // nothing on the screen.
    const bool completesPair = m_text.endsWith('\r') && text.startsWith('\n');
    const QString shown = displayText(completesPair ? text.mid(1) : text);
    m_text += text;
    m_caret = m_text.size();
    {
        WritingScope scope(m_writing);
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(shown);
    }
    moveWidgetCaretToEnd();
}

void MonitorBox::replaceAll(const QByteArray &text)
{
    if (text.size() > m_capacity)
        throw MonitorPaneFull();
    m_text = text;
    m_caret = 0;
    showFromScratch();
}

void MonitorBox::replaceFront(qsizetype length, const QByteArray &text)
{
    length = qBound(qsizetype(0), length, m_text.size());
    if (text.size() > m_capacity - (m_text.size() - length))
        throw MonitorPaneFull();
    const int shownLength = int(displayText(m_text.left(length)).size());
    {
        WritingScope scope(m_writing);
        QTextCursor cursor(document());
        cursor.setPosition(shownLength, QTextCursor::KeepAnchor);
        cursor.insertText(displayText(text));
    }
    // In place: dropping the front of a byte array moves no bytes.
    m_text.remove(0, length);
    m_text.prepend(text);
    m_caret = m_text.size();
    moveWidgetCaretToEnd();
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
    const int available = lineWidth();
    for (int pixels = m_maxPixelSize; pixels >= m_minPixelSize; --pixels) {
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

void MonitorBox::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (!m_fitLines.isEmpty())
        applyFixedFont();
}

void MonitorBox::showFromScratch()
{
    WritingScope scope(m_writing);
    setPlainText(displayText(m_text));
}

void MonitorBox::moveWidgetCaretToEnd()
{
    WritingScope scope(m_writing);
    // A caret at the end moves on with the text inserted there.
    if (!textCursor().atEnd()) {
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    // Each new line scrolls into view. The screen is painted once for all the
    // lines of a burst: until the event loop runs again, the scrolling only
    // moves the view, without copying the screen's pixels for every line.
    if (viewport()->updatesEnabled()) {
        viewport()->setUpdatesEnabled(false);
        QTimer::singleShot(0, this, [this] { viewport()->setUpdatesEnabled(true); });
    }
    // The end in view: the bar at its end shows the last line, without
    // working out where the caret stands on the screen.
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MonitorBox::followOperatorEdit()
{
    if (m_writing)
        return;
    const QString raw = document()->toRawText();
    m_text = eightBitFromWidget(raw);
    m_caret = eightBitFromWidget(raw.left(textCursor().position())).size();
}
