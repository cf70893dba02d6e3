/*
 * Shows the link counters as a row of sunken labels, one for each entry of a constant table. The
 * constructor creates the labels in table order and keeps them in m_fields; showCounters then
 * fills them by position, so the table and its list of texts must keep the same order and length.
 */
#include "ui/counterfields.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

struct FieldRow {
    const char *name;
    const char *accessibleName;
    const char *tip;
};

// A row added or moved here needs the same change in the texts of showCounters.
const FieldRow fieldRows[] = {
    {"labCountSent", "Sent", "Blocks and bytes sent to the unit since the port opened"},
    {"labCountReceived", "Received", "Blocks and bytes received from the unit since the port opened"},
    {"labCountAttempts", "Attempts", "Command attempts: each begins with the tool's ENQ"},
    {"labCountNak", "NAK", "NAKs received from the unit / sent to it"},
    {"labCountCan", "CAN", "CANs received from the unit / sent to it"},
    {"labCountBcc", "BCC errors", "Data frames from the unit whose block check was wrong"},
    {"labCountTimeouts", "Timeouts", "Waits that ended without an answer"},
};

} // namespace

CounterFields::CounterFields(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("labCounters"));
    setAccessibleName(QStringLiteral("Link counters"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (const FieldRow &field : fieldRows) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(field.name));
        label->setAccessibleName(QLatin1String(field.accessibleName));
        label->setToolTip(QLatin1String(field.tip));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label);
        m_fields << label;
    }
    // Gives the labels their text at once, before the first real counts arrive.
    showCounters(LinkCounters());
}

void CounterFields::showCounters(const LinkCounters &c)
{
    const QString texts[] = {
        QStringLiteral("SD %1 / %2 B").arg(c.blocksSent).arg(c.bytesSent),
        QStringLiteral("RD %1 / %2 B").arg(c.blocksReceived).arg(c.bytesReceived),
        QStringLiteral("attempts %1").arg(c.attempts),
        QStringLiteral("NAK %1 / %2").arg(c.naksReceived).arg(c.naksSent),
        QStringLiteral("CAN %1 / %2").arg(c.cansReceived).arg(c.cansSent),
        QStringLiteral("BCC errors %1").arg(c.bccErrors),
        QStringLiteral("timeouts %1").arg(c.timeouts),
    };
    // Pairs by index: m_fields[3] is labCountNak and takes texts[3], "NAK 1 / 0" for one received
    // and none sent.
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(texts[i]);
}

QLabel *CounterFields::field(const QString &name) const
{
    // Exact, case-sensitive match; an unknown name gives nullptr, which the caller has to expect.
    for (QLabel *label : m_fields)
        if (label->objectName() == name)
            return label;
    return nullptr;
}
