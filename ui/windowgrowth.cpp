#include "ui/windowgrowth.h"

#include <QHash>

namespace {

int part(Share share, int extra, bool horizontal)
{
    // Whole pixels that add up: the monitor gets what the commands do not.
    const int commands = extra / 3;
    switch (share) {
    case Share::None:
        return 0;
    case Share::Commands:
        return horizontal ? commands : extra;
    case Share::Monitor:
        return horizontal ? extra - commands : extra;
    case Share::All:
        break;
    }
    return extra;
}

} // namespace

ControlGrowth GrowthOf(const QString &name)
{
    using S = Share;
    static const QHash<QString, ControlGrowth> rules = {
        {QStringLiteral("Frame1"), {S::None, S::None, S::Commands, S::All}},
        {QStringLiteral("cmdSendCommand"), {S::Commands, S::None, S::None, S::None}},
        {QStringLiteral("Label2"), {}},
        {QStringLiteral("lisCommands"), {S::None, S::None, S::Commands, S::All}},
        {QStringLiteral("Label4"), {S::None, S::All, S::None, S::None}},
        {QStringLiteral("txtParameter"), {S::None, S::All, S::Commands, S::None}},
        {QStringLiteral("Label3"), {S::None, S::All, S::None, S::None}},
        {QStringLiteral("txtWriteData"), {S::None, S::All, S::Commands, S::None}},
        {QStringLiteral("Frame2"), {S::Commands, S::None, S::Monitor, S::All}},
        {QStringLiteral("optHEX"), {}},
        {QStringLiteral("optASCII"), {}},
        {QStringLiteral("cmdClearMonitor"), {S::Monitor, S::None, S::None, S::None}},
        {QStringLiteral("txtMonitor"), {S::None, S::None, S::Monitor, S::All}},
        {QStringLiteral("labMessage"), {S::None, S::All, S::Monitor, S::None}},
        {QStringLiteral("labCommStatus"), {S::Monitor, S::All, S::Commands, S::None}},
    };
    return rules.value(name);
}

QRect GrownGeometry(const QRect &layoutRect, const ControlGrowth &growth, const QSize &extra)
{
    const int dx = qMax(0, extra.width());
    const int dy = qMax(0, extra.height());
    return QRect(layoutRect.x() + part(growth.moveX, dx, true), layoutRect.y() + part(growth.moveY, dy, false),
                 layoutRect.width() + part(growth.growX, dx, true), layoutRect.height() + part(growth.growY, dy, false));
}
