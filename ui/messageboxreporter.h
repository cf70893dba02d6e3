#pragma once

// The message boxes of the running tool: the "Warning" failure box with the
// critical icon, and the operator notices ("Setting Error", "Communication
// Error") with the exclamation icon. Each is modal, with one OK button. The
// app installs it; tests install a recorder instead.

#include "core/messagereporter.h"

#include <QPointer>
#include <QWidget>

class MessageBoxReporter : public MessageReporter {
public:
    // The boxes open over parent (which may be null or go away first).
    explicit MessageBoxReporter(QWidget *parent = nullptr);

    void reportFailure(const QString &description) override;
    void reportNotice(const QString &title, const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};
