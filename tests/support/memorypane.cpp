/*
 * Holds a pane's text as one byte array with a caret index. Forced failures and the capacity check
 * come before any change, so a throwing call leaves content and caret as they were.
 */
#include "tests/support/memorypane.h"

void MemoryPane::failIf(const char *member) const
{
    const auto it = failing.find(QLatin1String(member));
    if (it == failing.end() || it.value() == 0)
        return;
    // A count of 2 fails two calls and then rests at 0, which passes; a negative count is never
    // lowered.
    if (it.value() > 0)
        --it.value();
    throw MonitorPaneFull();
}

QByteArray MemoryPane::text() const
{
    ++textReads;
    return content;
}

qsizetype MemoryPane::textLength() const
{
    failIf("textLength");
    return content.size();
}

void MemoryPane::setCaretPosition(qsizetype position)
{
    failIf("setCaretPosition");
    caret = qBound<qsizetype>(0, position, content.size());
}

void MemoryPane::insertAtCaret(const QByteArray &text)
{
    failIf("insertAtCaret");
    // Text that does not fit is refused whole: with 8 of 10 characters used, 2 more go in but 3
    // throw.
    if (capacityLimit >= 0 && content.size() + text.size() > capacityLimit)
        throw MonitorPaneFull();
    content.insert(caret, text);
    caret += text.size();
}

void MemoryPane::replaceAll(const QByteArray &text)
{
    failIf("replaceAll");
    ++replaceAllCalls;
    content = text;
    caret = 0;
}

void MemoryPane::replaceFront(qsizetype length, const QByteArray &text)
{
    failIf("replaceFront");
    ++replaceFrontCalls;
    // A length beyond the content drops all of it. The caret then goes to the end, unlike
    // replaceAll, which puts it at 0.
    content = text + content.mid(length);
    caret = content.size();
}

bool MemoryPane::isAsciiSelected() const
{
    failIf("isAsciiSelected");
    return ascii;
}

QList<QByteArray> MemoryPane::lines() const
{
    QList<QByteArray> result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = content.indexOf("\r\n", from);
        // The rest after the last CR LF is a line even when empty: "a\r\n" gives "a" and "".
        if (at < 0) {
            result << content.mid(from);
            return result;
        }
        result << content.mid(from, at - from);
        from = at + 2;
    }
}
