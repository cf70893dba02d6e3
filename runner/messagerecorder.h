#pragma once

// The message boxes of one unit, recorded for the step that raised them
// instead of shown. Each unit's session is handed its own, so units never
// see each other's.

#include "core/messageboxes.h"

#include <QStringList>

#include <utility>

class MessageRecorder : public MessageBoxes {
public:
    MessageRecorder() = default;
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void showFailure(const QString &description) override
    {
        m_boxes << QStringLiteral("Warning: ") + description;
    }
    void showNotice(const QString &title, const QString &text) override
    {
        m_boxes << title + QStringLiteral(": ") + text;
    }

    // The boxes since the last take, and none kept.
    QStringList takeBoxes() { return std::exchange(m_boxes, QStringList()); }

private:
    QStringList m_boxes;
};
