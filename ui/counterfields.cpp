/*
 * Shows the link counters as a row of sunken labels, with shortened numbers to read and the exact
 * ones as accessible descriptions. showCounters formats a set of counters and updates the fields
 * whose text changed, while a timer brings lagging descriptions up to date. Each field's minimum
 * width is the width kept for it, which sizeHint adds up and placeFields lays out from the left.
 * Fields that find no room are hidden and listed in the tip of a closing "..." label. The field
 * table, the labels, the texts and the exact values are matched by index alone, so their order
 * must agree.
 */
#include "ui/counterfields.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace {

struct FieldRow {
    const char *name;
    const char *accessibleName;
    const char *tip;
    // The width the field keeps for its usual numbers; a wider text widens it
    // once, and it keeps that width from then on.
    const char *widest;
};

const FieldRow fieldRows[] = {
    {"labCountSent", "Sent", "Blocks and bytes sent to the unit since the port opened", "SD 88.8k / 88.8 MB"},
    {"labCountReceived", "Received", "Blocks and bytes received from the unit since the port opened",
     "RD 88.8k / 88.8 MB"},
    {"labCountAttempts", "Attempts", "Command attempts: each begins with the tool's ENQ", "attempts 888"},
    {"labCountNak", "NAK", "NAKs received from the unit / sent to it", "NAK 88 / 88"},
    {"labCountCan", "CAN", "CANs received from the unit / sent to it", "CAN 88 / 88"},
    {"labCountBcc", "BCC errors", "Data frames from the unit whose block check was wrong", "BCC errors 88"},
    {"labCountTimeouts", "Timeouts", "Waits that ended without an answer", "timeouts 88"},
};

// Pixels between neighbouring fields; sizeHint and placeFields must count the same gap, or the fit
// test would be wrong.
constexpr int Spacing = 4;
// How long the exact values may lag behind a field whose shown text stays.
constexpr int DescribeLaterMs = 500;

// Three significant digits of value / unit, as "1.25", "12.5" or "125".
QString threeDigits(qint64 value, qint64 unit)
{
    const double scaled = double(value) / double(unit);
    const int decimals = scaled < 10 ? 2 : scaled < 100 ? 1 : 0;
    return QString::number(scaled, 'f', decimals);
}

// Plain digits without group separators, whatever the locale.
QString exactNumber(qint64 value)
{
    return QString::number(value);
}

} // namespace

CounterFields::CounterFields(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("labCounters"));
    setAccessibleName(QStringLiteral("Link counters"));
    for (const FieldRow &field : fieldRows) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(field.name));
        label->setAccessibleName(QLatin1String(field.accessibleName));
        label->setToolTip(QLatin1String(field.tip));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        m_fields << label;
    }
    m_more = new QLabel(QStringLiteral("\u2026"), this);
    m_more->setObjectName(QStringLiteral("labCountMore"));
    m_more->setAccessibleName(QStringLiteral("More counters"));
    m_more->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_more->setAlignment(Qt::AlignCenter);
    m_more->hide();
    m_describeLater = new QTimer(this);
    // Single shot, and started only when idle: a steady stream of updates cannot keep pushing the
    // timeout back.
    m_describeLater->setSingleShot(true);
    m_describeLater->setInterval(DescribeLaterMs);
    // Reads m_exact when the timer fires, so the descriptions get the latest values and not those
    // that started the timer.
    connect(m_describeLater, &QTimer::timeout, this, [this] {
        for (int i = 0; i < m_fields.size(); ++i)
            m_fields[i]->setAccessibleDescription(m_exact.value(i));
    });
    // Needs all the labels, "..." included. The fields are still empty here, so their widths come
    // from the samples in the table before the first counters are shown.
    fixWidths();
    showCounters(LinkCounters());
}

QString CounterFields::CountText(qint64 count)
{
    if (count < 10000)
        return QString::number(count);
    // From 999500 on, three digits in thousands would round to 1000k, so millions begin there:
    // 999499 gives 999k and 999500 gives 1.00M. Below 10000 the count is shown in full.
    if (count < 999500)
        return threeDigits(count, 1000) + QLatin1Char('k');
    return threeDigits(count, 1000000) + QLatin1Char('M');
}

QString CounterFields::ByteText(qint64 bytes)
{
    static const char *const units[] = {"kB", "MB", "GB", "TB"};
    if (bytes < 1000)
        return QString::number(bytes) + QLatin1String(" B");
    qint64 unit = 1000;
    int index = 0;
    // 999.5 kB and more shows as 1.00 MB, not as 1000 kB.
    while (index + 1 < 4 && bytes >= unit * 1000 - unit / 2) {
        // 999499 bytes stay at 999 kB, while 999500 reach the limit of 1000000 - 500 and step up
        // to 1.00 MB. TB is the last unit, so larger values just get more digits.
        unit *= 1000;
        ++index;
    }
    return threeDigits(bytes, unit) + QLatin1Char(' ') + QLatin1String(units[index]);
}

void CounterFields::showCounters(const LinkCounters &c)
{
    const QString texts[] = {
        QStringLiteral("SD %1 / %2").arg(CountText(c.blocksSent), ByteText(c.bytesSent)),
        QStringLiteral("RD %1 / %2").arg(CountText(c.blocksReceived), ByteText(c.bytesReceived)),
        QStringLiteral("attempts %1").arg(CountText(c.attempts)),
        QStringLiteral("NAK %1 / %2").arg(CountText(c.naksReceived), CountText(c.naksSent)),
        QStringLiteral("CAN %1 / %2").arg(CountText(c.cansReceived), CountText(c.cansSent)),
        QStringLiteral("BCC errors %1").arg(CountText(c.bccErrors)),
        QStringLiteral("timeouts %1").arg(CountText(c.timeouts)),
    };
    // The exact values, for a screen reader and for the tip of "...".
    m_exact = {
        QStringLiteral("%1 blocks, %2 bytes sent").arg(exactNumber(c.blocksSent), exactNumber(c.bytesSent)),
        QStringLiteral("%1 blocks, %2 bytes received").arg(exactNumber(c.blocksReceived), exactNumber(c.bytesReceived)),
        QStringLiteral("%1 attempts").arg(exactNumber(c.attempts)),
        QStringLiteral("%1 NAKs received, %2 sent").arg(exactNumber(c.naksReceived), exactNumber(c.naksSent)),
        QStringLiteral("%1 CANs received, %2 sent").arg(exactNumber(c.cansReceived), exactNumber(c.cansSent)),
        QStringLiteral("%1 BCC errors").arg(exactNumber(c.bccErrors)),
        QStringLiteral("%1 timeouts").arg(exactNumber(c.timeouts)),
    };
    // Gathered over all fields, so that a layout hears of a new size once and not once for each
    // field.
    bool widened = false;
    for (int i = 0; i < m_fields.size(); ++i) {
        QLabel *field = m_fields[i];
        if (field->text() == texts[i]) {
            // The same shortened text: the exact values follow a little
            // later, so that a flood does not send a change for every block.
            if (field->accessibleDescription() != m_exact[i] && !m_describeLater->isActive())
                m_describeLater->start();
            continue;
        }
        field->setText(texts[i]);
        field->setAccessibleDescription(m_exact[i]);
        // Only a text beyond the width kept for it widens the field.
        const int wanted = field->sizeHint().width();
        // The kept width only grows here; a shorter text later leaves it alone, so the neighbours
        // do not jump back and forth as the numbers change.
        if (wanted > field->minimumWidth()) {
            field->setMinimumWidth(wanted);
            widened = true;
        }
    }
    // updateGeometry tells a surrounding layout of the new size hint, but that need not lead to a
    // resize, so the fields are also placed again at the present width.
    if (widened) {
        updateGeometry();
        placeFields();
    }
    if (m_more->isVisible())
        placeFields(); // its tip names the values left out
}

QLabel *CounterFields::field(const QString &name) const
{
    for (QLabel *label : m_fields)
        if (label->objectName() == name)
            return label;
    // Null for a name that no counter has; the "..." label is not searched.
    return nullptr;
}

void CounterFields::fixWidths()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        QLabel *field = m_fields[i];
        const QString text = field->text();
        // The sample text is put in just to measure it in the current font and style, then the
        // real text is restored.
        field->setText(QLatin1String(fieldRows[i].widest));
        const int widest = field->sizeHint().width();
        field->setText(text);
        // Sets the width afresh instead of only raising it, so a smaller font can narrow the field
        // again, though never below what its present text needs.
        field->setMinimumWidth(qMax(widest, text.isEmpty() ? 0 : field->sizeHint().width()));
    }
    m_more->setMinimumWidth(m_more->sizeHint().width());
    updateGeometry();
}

QSize CounterFields::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLabel *field : m_fields) {
        // Hidden fields count too, so the hint is the width of the full row and does not depend on
        // what is shown at the moment. Widths of 100 and 60 give 164.
        width += field->minimumWidth() + (width > 0 ? Spacing : 0);
        height = qMax(height, field->sizeHint().height());
    }
    return QSize(width, height);
}

QSize CounterFields::minimumSizeHint() const
{
    // The sent field and "..." at least; the rest as the room allows.
    return QSize(m_fields.first()->minimumWidth() + Spacing + m_more->minimumWidth(), sizeHint().height());
}

void CounterFields::placeFields()
{
    const int height = this->height();
    const int all = sizeHint().width();
    const int room = width();
    int x = 0;
    QStringList leftOut;
    for (int i = 0; i < m_fields.size(); ++i) {
        QLabel *field = m_fields[i];
        const int w = field->minimumWidth();
        // Room for this one, and for "..." unless it is the last.
        const bool last = i == m_fields.size() - 1;
        // With three fields of 100, a "..." of 20 and room for 230, the first needs 124 and the
        // second 228, so both fit; the third would end at 308 and is left out. When the whole row
        // fits, no room is held back for "...".
        const bool fits = all <= room || x + w + (last ? 0 : Spacing + m_more->minimumWidth()) <= room;
        // Once one field is left out, all after it are too, even a narrower one that would fit, so
        // the row keeps its order and "..." stands for its end.
        if (fits && leftOut.isEmpty()) {
            field->setGeometry(x, 0, w, height);
            field->show();
            x += w + Spacing;
        } else {
            field->hide();
            leftOut << field->text() + QLatin1String(": ") + m_exact.value(i);
        }
    }
    if (leftOut.isEmpty()) {
        m_more->hide();
        return;
    }
    // x is already past the last shown field and its gap; in the example above "..." runs from 208
    // to 228.
    m_more->setGeometry(x, 0, m_more->minimumWidth(), height);
    const QString tip = leftOut.join(QLatin1Char('\n'));
    m_more->setToolTip(tip);
    m_more->setAccessibleDescription(tip);
    m_more->show();
}

void CounterFields::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFields();
}

void CounterFields::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Both events change the size hints on which the kept widths rest, so the widths are measured
    // again before the fields are placed by them.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fixWidths();
        placeFields();
    }
}
