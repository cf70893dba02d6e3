#include "ui/sendrefusal.h"

#include "core/messagetexts.h"
#include "ui/elidedlabel.h"
#include "ui/warningcolour.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QStatusBar>

SendRefusal::SendRefusal(QStatusBar *bar, QAbstractButton *send, QObject *parent)
    : QObject(parent), m_send(send), m_sendTip(send->toolTip())
{
    m_field = new ElidedLabel(bar);
    m_field->setObjectName(QStringLiteral("labSendRefused"));
    m_field->setAccessibleName(QStringLiteral("Command not sent"));
    m_field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_field->setTextFormat(Qt::PlainText);
    m_field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Before the counters, never hidden by a passing message.
    bar->insertPermanentWidget(0, m_field, 1);
    m_field->hide();
}

QString SendRefusal::fieldText(const QString &reason)
{
    return QStringLiteral("Not sent: ") + reason;
}

void SendRefusal::takeLineEvent(const LineEvent &event)
{
    if (event.kind == LineEvent::Kind::Verdict && event.result.step == ExchangeResult::Step::Command
        && event.result.outcome == ExchangeResult::Outcome::CannotSend) {
        show(MessageTexts::refusalText(event.result.refusal));
        return;
    }
    // A command of the operator's went out: its own verdict follows.
    if (event.kind == LineEvent::Kind::Sent && event.phase == LineEvent::Phase::Command && !m_refusal.isEmpty())
        clear();
}

void SendRefusal::show(const QString &reason)
{
    m_refusal = fieldText(reason);
    m_field->setMinimumWidth(qMin(QFontMetrics(m_field->font()).horizontalAdvance(m_refusal) + 12, 360));
    m_field->setFullText(m_refusal, QStringLiteral("Send again once the unit has fallen quiet."));
    QPalette colours = m_field->parentWidget()->palette();
    colours.setColor(QPalette::WindowText, WarningColour(colours));
    m_field->setPalette(colours);
    m_field->show();
    const QString why = QStringLiteral("Cannot send now: ") + reason;
    m_send->setToolTip(m_sendTip.isEmpty() ? why : m_sendTip + QLatin1Char('\n') + why);
    m_send->setAccessibleDescription(why);
}

void SendRefusal::clear()
{
    m_refusal.clear();
    m_field->hide();
    m_field->setFullText(QString());
    m_send->setToolTip(m_sendTip);
    m_send->setAccessibleDescription(QString());
}
