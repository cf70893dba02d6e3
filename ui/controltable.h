#pragma once

// The main window's controls as one table: name, kind, parent, caption and
// place in twips (15 twips to a device-independent pixel), as the layout
// gives them. frmMain builds its controls from it and finds them by name.

#include <QHash>
#include <QRect>
#include <QString>

#include <array>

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

// The place of a control at the layout's size, in device-independent pixels
// (a Label's width and height are its caption's).
QRect LayoutRect(const ControlRow &row);

// Creates every control of the table in client, each named and placed, and
// returns them by name. Frames come before the controls inside them.
QHash<QString, QWidget *> BuildControls(QWidget *client);
