#include "ui/screenfit.h"

#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace ScreenFit {

QSize FittedSize(const QSize &wanted, const QSize &available, const QSize &frame)
{
    const QSize room = (available - frame).expandedTo(QSize(1, 1));
    return wanted.boundedTo(room);
}

QPoint CentredIn(const QRect &available, const QSize &outer)
{
    return QPoint(available.left() + qMax(0, (available.width() - outer.width()) / 2),
                  available.top() + qMax(0, (available.height() - outer.height()) / 2));
}

void FitToScreen(QWidget *window, const QSize &layoutSize)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize fitted = FittedSize(layoutSize, available.size(), frame);
    window->setMinimumSize(fitted);
    window->resize(fitted);
    window->move(CentredIn(available, fitted + frame));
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
