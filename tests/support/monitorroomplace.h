/*
 * Shifts or stretches a rectangle according to the control's name, only horizontally; a name not
 * listed comes back unchanged.
 */
#pragma once

// Where a control of the window's table stands at the layout's size once the
// monitor has its room (ui/monitorroom.h): `rect` is its place by the table,
// in pixels, in its container.

#include "ui/monitorroom.h"

#include <QRect>
#include <QString>

inline QRect PlacedWithRoom(const QString &name, const QRect &rect, const MonitorRoom &room)
{
    // commandFrame is the width that Frame1 loses, monitorFrame the width that Frame2 gains.
    const int commandFrame = room.commandsNarrower + room.commandsRight;
    const int monitorFrame = room.clientLeft + commandFrame + room.gap + room.clientRight;
    if (name == QLatin1String("Frame1"))
        return QRect(rect.x() - room.clientLeft, rect.y(), rect.width() - commandFrame, rect.height());
    // With clientLeft 4, commandsNarrower 10, commandsRight 2, gap 3 and clientRight 5,
    // commandFrame is 12 and monitorFrame 24: x 200 and width 300 become 181 and 324, so the right
    // edge moves from 500 to 505, by clientRight alone.
    if (name == QLatin1String("Frame2"))
        return QRect(rect.x() - room.clientLeft - commandFrame - room.gap, rect.y(), rect.width() + monitorFrame,
                     rect.height());
    if (name == QLatin1String("cmdSendCommand"))
        return rect.translated(-commandFrame, 0);
    if (name == QLatin1String("lisCommands") || name == QLatin1String("txtParameter")
        || name == QLatin1String("txtWriteData"))
        return rect.adjusted(0, 0, -room.commandsNarrower, 0);
    if (name == QLatin1String("optHEX") || name == QLatin1String("optASCII"))
        return rect.translated(-room.monitorLeft, 0);
    if (name == QLatin1String("txtMonitor"))
        return rect.adjusted(-room.monitorLeft, 0, monitorFrame + room.monitorRight, 0);
    // Moves as far as the right edge of txtMonitor does, so the distance between them stays.
    if (name == QLatin1String("cmdClearMonitor"))
        return rect.translated(monitorFrame + room.monitorRight, 0);
    if (name == QLatin1String("labMessage"))
        return rect.adjusted(-room.clientLeft, 0, 0, 0);
    if (name == QLatin1String("labCommStatus"))
        return rect.adjusted(0, 0, room.clientRight, 0);
    return rect;
}
