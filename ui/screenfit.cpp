#include "ui/screenfit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QWidget>

namespace ScreenFit {

QSize FittedSize(const QSize &wanted, const QSize &available, const QSize &frame, int scrollBar)
{
    const QSize room = (available - frame).expandedTo(QSize(1, 1));
    QSize fitted = wanted.boundedTo(room);
    // Cut one way, the client scrolls that way: room for its bar the other
    // way, so that the bar does not cut that way too.
    if (fitted.height() < wanted.height())
        fitted.setWidth(qMin(room.width(), wanted.width() + scrollBar));
    if (fitted.width() < wanted.width())
        fitted.setHeight(qMin(room.height(), wanted.height() + scrollBar));
    return fitted;
}

QPoint CentredIn(const QRect &available, const QSize &outer)
{
    return QPoint(available.left() + qMax(0, (available.width() - outer.width()) / 2),
                  available.top() + qMax(0, (available.height() - outer.height()) / 2));
}

void FitToScreen(QWidget *window, const QSize &layoutSize, const QSize &wantedSize)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QSize frame = window->frameGeometry().size() - window->size();
    // At a fractional scale the frame's physical pixels round either way.
    if (!frame.isEmpty() && window->devicePixelRatioF() > 1.0)
        frame += QSize(1, 1);
    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    const QSize fitted = FittedSize(wantedSize.expandedTo(layoutSize), available.size(), frame, scrollBar);
    window->setMinimumSize(FittedSize(layoutSize, available.size(), frame, scrollBar));
    window->resize(fitted);
    window->move(CentredIn(available, fitted + frame));
}

ScreenFitter::ScreenFitter(QWidget *window, std::function<QSize()> layoutSize, std::function<QSize()> wantedSize)
    : QObject(window), m_window(window), m_layoutSize(std::move(layoutSize)), m_wantedSize(std::move(wantedSize)),
      m_frame(0, 0)
{
    window->installEventFilter(this);
}

bool ScreenFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show)
        m_shown.start();
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && m_shown.isValid()
        && m_shown.elapsed() < 3000
        && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        const QSize frame = m_window->frameGeometry().size() - m_window->size();
        if (frame != m_frame) {
            m_frame = frame;
            FitToScreen(m_window, m_layoutSize(), m_wantedSize());
        }
    }
    return QObject::eventFilter(watched, event);
}

QScrollArea *ScrollingClient(QWidget *client, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("scrClient"));
    area->setAccessibleName(QStringLiteral("Window contents"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(client);
    return area;
}

} // namespace ScreenFit
