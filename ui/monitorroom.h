#pragma once

// Room for the monitor at the layout's size. The layout was drawn for a
// proportional font; the monitor writes in the desktop's fixed-pitch font,
// in which the longest line of its start-up text is wider than the box. The
// window keeps its size; the width inside it is shared again: the command
// frame gives what its list can spare (the widest entry stays whole), and
// the gaps along the row (the client's margins, the command boxes' margin at
// their frame's right, the bar between the frames, the monitor's margins in
// its frame) narrow evenly, none below a narrow floor. What still does not
// fit wraps, each continued line indented as the monitor indents them.

#include <QList>

class QByteArray;
class QListWidget;
class MonitorBox;

struct MonitorRoom {
    // Each in pixels at the layout's size.
    int commandsNarrower = 0; // the command boxes; the Send button moves with their edge
    int clientLeft = 0;       // the client's margin before the command frame
    int commandsRight = 0;    // the command boxes' margin at their frame's right
    int gap = 0;              // the bar between the frames
    int monitorLeft = 0;      // the monitor's margin at its frame's left (the options move with it)
    int monitorRight = 0;     // and at its right (the Clear button keeps to the monitor's edge)
    int clientRight = 0;      // the client's margin after the monitor's frame
    int stillShort = 0;       // pixels the monitor lacks even so

    // How much narrower the command frame is, and how much wider the monitor's frame and the monitor.
    int commandFrameNarrower() const { return commandsNarrower + commandsRight; }
    int monitorFrameWider() const { return clientLeft + commandFrameNarrower() + gap + clientRight; }
    int monitorWider() const { return monitorFrameWider() + monitorLeft + monitorRight; }
};

// The gaps along the row at the layout's size, in pixels, in MonitorRoom's order.
struct RowGaps {
    int clientLeft, commandsRight, gap, monitorLeft, monitorRight, clientRight;
};

// The room for `shortfall` pixels: first what the command boxes can spare,
// then the gaps evenly, each down to `floor` pixels at least.
MonitorRoom ShareMonitorRoom(int shortfall, int commandsSpare, const RowGaps &gaps, int floor);

// How many pixels the monitor lacks for the widest of `lines` at the
// smallest font it may take (the desktop's fixed-pitch size).
int MonitorShortfall(const MonitorBox &monitor, const QList<QByteArray> &lines);
// How many pixels narrower the list can be with its widest entry whole.
int ListSpare(const QListWidget &list);
