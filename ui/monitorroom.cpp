/*
 * Works out, in pixels, how much width the monitor lacks and where it can come from.
 * MonitorShortfall() measures the widest line against the box, ListSpare() tells what a list can
 * give up, and ShareMonitorRoom() splits a shortfall between the commands and the gaps. Nothing is
 * resized here.
 */
#include "ui/monitorroom.h"

#include "ui/fixedpitchfont.h"
#include "ui/monitorbox.h"

#include <QByteArray>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QListWidget>
#include <QScrollBar>
#include <QtMath>

#include <utility>

MonitorRoom ShareMonitorRoom(int shortfall, int commandsSpare, const RowGaps &gaps, int floor)
{
    MonitorRoom room;
    if (shortfall <= 0)
        return room;
    // A negative spare counts as none. Short by 10 with 4 spare, 6 are left for the gaps: one
    // pixel from each, if all are wider than the floor.
    room.commandsNarrower = qBound(0, commandsSpare, shortfall);
    int rest = shortfall - room.commandsNarrower;
    // A pixel at a time from each gap in turn, so that they narrow evenly.
    const std::pair<int *, int> narrowing[] = {
        {&room.clientLeft, gaps.clientLeft},     {&room.commandsRight, gaps.commandsRight},
        {&room.gap, gaps.gap},                   {&room.monitorLeft, gaps.monitorLeft},
        {&room.monitorRight, gaps.monitorRight}, {&room.clientRight, gaps.clientRight},
    };
    // A round in which no gap gives ends the loop, which would otherwise never finish once all
    // stand at the floor.
    bool gave = true;
    while (rest > 0 && gave) {
        gave = false;
        for (const auto &[narrower, width] : narrowing) {
            if (rest > 0 && width - *narrower > floor) {
                ++*narrower;
                --rest;
                gave = true;
            }
        }
    }
    room.stillShort = rest;
    return room;
}

int MonitorShortfall(const MonitorBox &monitor, const QList<QByteArray> &lines)
{
    QFont fixed = FixedPitchFont();
    fixed.setPixelSize(QFontInfo(fixed).pixelSize());
    const QFontMetricsF metrics(fixed);
    qreal widest = 0;
    for (QByteArray line : lines) {
        // Blanks at a line's end may stand past the edge; those in front count.
        while (line.endsWith(' ') || line.endsWith('\r'))
            line.chop(1);
        widest = qMax(widest, metrics.horizontalAdvance(QString::fromLatin1(line)));
    }
    // Zero or less when the lines fit.
    return qCeil(widest) + 1 - monitor.lineWidth();
}

int ListSpare(const QListWidget &list)
{
    // The scroll bar's width is set aside even while it is hidden.
    const int inside = list.width() - 2 * list.frameWidth() - list.verticalScrollBar()->sizeHint().width();
    return qMax(0, inside - list.sizeHintForColumn(0));
}
