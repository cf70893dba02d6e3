#pragma once

// The main window's controls as one table: name, kind, parent, caption and
// place in twips, as the layout gives them. frmMain builds its controls from
// it and finds them by name.
//
// The layout was drawn for a small dialog font at 15 twips to a pixel; it is
// kept in proportion and scaled by the window's font, so that every label,
// box and button holds its text at the desktop's font size (and the whole
// window is larger on a desktop with larger fonts).

#include "ui/monitorroom.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <array>

class QFont;
class QWidget;

enum class ControlKind {
    Frame,      // a group frame with its caption on the border
    Button,     // a command button
    Label,      // a caption that sizes itself, from its top-left corner
    List,       // the command list
    LineEdit,   // a one-line text box
    TextBox,    // a multi-line text box
    Option,     // an option (radio) button
    Monitor,    // the communication monitor
    StatusLine, // a sunken line at the foot of the window, shortened when too long
};

struct ControlRow {
    const char *name;
    ControlKind kind;
    const char *parent; // a Frame of this table, or nullptr for the window's client area
    const char *caption;
    const char *accessibleName; // nullptr: the caption, if any
    int left, top, width, height; // twips; a Label sizes itself
};

constexpr int TwipsPerPixel = 15;
constexpr int ControlCount = 15;
const std::array<ControlRow, ControlCount> &MainWindowControls();

// How much larger than 15 twips to a pixel the layout is drawn for this font
// (never smaller): enough for a line of text in a label row and for a
// one-line text box.
qreal LayoutScale(const QFont &font);

// The place of a control at the layout's size, in device-independent pixels
// at the scale (a Label's width and height are its caption's).
QRect LayoutRect(const ControlRow &row, qreal scale = 1.0);
// The same with the room given to the monitor (monitorroom.h).
QRect LayoutRect(const ControlRow &row, qreal scale, const MonitorRoom &room);
// The client area at the layout's size.
QSize LayoutClientSize(qreal scale = 1.0);
// How much shorter than that the client may be on a screen too short for
// it, the command list, the write-data box and the monitor giving the room,
// before it scrolls.
int LayoutCompactHeight(qreal scale = 1.0);

// Creates every control of the table in client at the scale, each named and
// placed, and returns them by name. The two frames stand in a splitter
// ("splitFrames"); the controls follow their container's size by the rules
// of windowgrowth.h.
QHash<QString, QWidget *> BuildControls(QWidget *client, qreal scale = 1.0);
// Places the built controls again at the layout's size with the room given
// to the monitor, and from there by the rules of windowgrowth.h.
void PlaceControls(QWidget *client, const QHash<QString, QWidget *> &built, qreal scale, const MonitorRoom &room);
