/*
 * Fits a text into the label's area and paints the shortened form itself when the whole does not
 * fit. setFullText, a resize and a font change all lead to updateShown, which calls fitText and
 * keeps the result in m_shown and m_elided for paintEvent. The label's own text stays whole
 * throughout, so every new fit starts from the full text and a widened label shows more again.
 */
#include "ui/elidedlabel.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// Where each screen line of the text begins, breaking at its line breaks and
// at word boundaries to the width.
QList<qsizetype> lineStarts(const QString &text, const QFont &font, int width)
{
    QList<qsizetype> starts;
    qsizetype paragraphStart = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // An empty paragraph still takes up a screen line, so it needs a start of its own.
        if (paragraph.isEmpty()) {
            starts << paragraphStart;
        } else {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            // A device path may have no spaces to break at, so a word wider than the line is
            // broken inside.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                starts << paragraphStart + line.textStart();
            }
            layout.endLayout();
        }
        // The one added is the line break that split() removed: in "ab\ncd" the second paragraph
        // starts at 3.
        paragraphStart += paragraph.size() + 1;
    }
    return starts;
}

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {}

QString ElidedLabel::fitText(const QString &text, const QFont &font, int width, int maxLines, bool *elided)
{
    *elided = false;
    if (width <= 0 || maxLines < 1)
        return text;
    const QList<qsizetype> starts = lineStarts(text, font, width);
    if (starts.size() <= maxLines)
        return text;

    // The lines that fit whole, then the rest on one line, shortened in its middle.
    *elided = true;
    // With five screen lines and maxLines 2, the first stays whole and the text from the second
    // line's start on is squeezed into one.
    const qsizetype restStart = starts.at(maxLines - 1);
    QString whole = text.left(restStart);
    // A line that ended by wrapping has no line break, so one is added to keep the rest on its own
    // line.
    if (!whole.isEmpty() && !whole.endsWith(QLatin1Char('\n')))
        whole += QLatin1Char('\n');
    QString rest = text.mid(restStart);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return whole + QFontMetrics(font).elidedText(rest, Qt::ElideMiddle, width);
}

void ElidedLabel::setFullText(const QString &text, const QString &tip)
{
    // Must come before updateShown, which fits what text() returns.
    setText(text);
    m_tip = tip;
    updateShown();
    // The name stays fixed; the description carries the text (setting it
    // tells assistive technologies that it changed, once), and the change
    // is announced once.
    if (!accessibleName().isEmpty() && accessibleDescription() != text) {
        setAccessibleDescription(text);
        if (!text.isEmpty()) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
            emit announced(text);
        }
    }
}

void ElidedLabel::updateShown()
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // A height of 40 with a line spacing of 17 gives 2 lines; an area lower than one line still
    // counts as 1.
    const int lines = qMax(1, area.height() / QFontMetrics(font()).lineSpacing());
    m_shown = fitText(text(), font(), area.width(), lines, &m_elided);
    if (!m_elided)
        setToolTip(m_tip);
    else
        setToolTip(m_tip.isEmpty() ? text() : text() + QLatin1Char('\n') + m_tip);
    update();
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel would paint the whole text, so the frame and the shortened text are drawn here.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextWordWrap, palette(), isEnabled(), m_shown,
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShown();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShown();
}
