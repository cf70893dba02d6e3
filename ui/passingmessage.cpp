#include "ui/passingmessage.h"

#include <QEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

PassingMessage::PassingMessage(QStatusBar *bar, QWidget *window) : ElidedLabel(bar)
{
    setObjectName(QStringLiteral("labPassing"));
    setAccessibleName(QStringLiteral("Status message"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Permanent, so that QStatusBar never paints a message of its own over it.
    bar->insertPermanentWidget(0, this, 1);
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &PassingMessage::clearMessage);
    window->installEventFilter(this);
    makeRoom();
}

void PassingMessage::showMessage(const QString &text, int timeoutMs)
{
    setFullText(text);
    makeRoom();
    if (timeoutMs > 0)
        m_timeout->start(timeoutMs);
    else
        m_timeout->stop();
}

void PassingMessage::clearMessage()
{
    m_timeout->stop();
    setFullText(QString());
    makeRoom();
}

void PassingMessage::makeRoom()
{
    // A few words at least; while a message shows, as much of it as half the
    // bar holds: the counters beside it give way to "..." meanwhile.
    const int few = fontMetrics().averageCharWidth() * 12;
    const QMargins frame = contentsMargins();
    const int whole = fontMetrics().horizontalAdvance(text()) + frame.left() + frame.right() + 2 * margin() + 2;
    const int half = parentWidget() ? parentWidget()->width() / 2 : few;
    setMinimumWidth(qMax(few, qMin(whole, half)));
}

bool PassingMessage::eventFilter(QObject *watched, QEvent *event)
{
    // A hovered menu entry's tip: shown here, and not by the bar itself.
    if (event->type() == QEvent::StatusTip) {
        showMessage(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return ElidedLabel::eventFilter(watched, event);
}
