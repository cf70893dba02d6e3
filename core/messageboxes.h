#pragma once

// The message boxes that code below the window shows: the common failure box
// and the operator's notices. Whoever owns a session or a tool hands it the
// boxes to show them on, as it hands the window's lines: the main window
// shows real modal boxes, an unattended run records them for the step that
// raised them, tests record them, so nothing below ui/ touches a widget and
// no test ever blocks on a box.

#include <QString>

#include <exception>

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The common failure box: the description, title "Warning", critical icon, OK.
    virtual void showFailure(const QString &description) = 0;
    // An operator-facing notice with the exclamation icon and OK
    // ("Setting Error", "Communication Error").
    virtual void showNotice(const QString &title, const QString &text) = 0;
};

// The failure box for an error that ended a procedure: its description.
void ShowError(MessageBoxes &boxes, const std::exception &error);

// Boxes for a tool with no window: each message goes to the Qt log.
class LogBoxes : public MessageBoxes {
public:
    void showFailure(const QString &description) override;
    void showNotice(const QString &title, const QString &text) override;
};
