#pragma once

// How the main window's controls take the room beyond the layout's size: the
// extra width goes one third to the command controls (the command list and
// the boxes below it widen) and two thirds to the monitor; the extra height
// to the command list and the monitor, the boxes below the list and the
// message and status lines moving down with it. The message line widens by
// the monitor's part, the status line by the commands' part.

#include <QRect>
#include <QSize>

enum class Share {
    None,
    Commands, // the command controls' part of the extra width
    Monitor,  // the monitor's part
    All,      // all of it
};

struct ControlGrowth {
    Share moveX = Share::None;
    Share moveY = Share::None;
    Share growX = Share::None;
    Share growY = Share::None;
};

// The rule for a control of the window's table, by name; nothing for a name
// the table does not have.
ControlGrowth GrowthOf(const QString &name);

// The geometry of a control laid out at layoutRect when the window has
// `extra` room beyond the layout's size.
QRect GrownGeometry(const QRect &layoutRect, const ControlGrowth &growth, const QSize &extra);
