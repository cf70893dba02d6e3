#pragma once

// The message boxes of the running tool: the "Warning" failure box with the
// critical icon, and the operator notices ("Setting Error", "Communication
// Error") with the exclamation icon. Each is modal, with one OK button. The
// app hands them to the window; tests hand a recorder instead.

#include "core/messageboxes.h"

#include <QPointer>
#include <QWidget>

class WindowBoxes : public MessageBoxes {
public:
    // The boxes open over parent (which may be null or go away first).
    explicit WindowBoxes(QWidget *parent = nullptr);
    // The window they open over, once it is there.
    void openOver(QWidget *parent) { m_parent = parent; }

    void showFailure(const QString &description) override;
    void showNotice(const QString &title, const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};
