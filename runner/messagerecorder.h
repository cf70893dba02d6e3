#pragma once

// The message boxes of one unit's thread, recorded for the step that raised
// them instead of shown. Installs itself on the thread that creates it, for
// its lifetime (the reporter is per thread, so units never see each other's).

#include "core/messagereporter.h"

#include <QStringList>

#include <utility>

class MessageRecorder : public MessageReporter {
public:
    MessageRecorder() : m_previous(installMessageReporter(this)) {}
    ~MessageRecorder() override { installMessageReporter(m_previous); }

    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void reportFailure(const QString &description) override
    {
        m_boxes << QStringLiteral("Warning: ") + description;
    }
    void reportNotice(const QString &title, const QString &text) override
    {
        m_boxes << title + QStringLiteral(": ") + text;
    }

    // The boxes since the last take, and none kept.
    QStringList takeBoxes() { return std::exchange(m_boxes, QStringList()); }

private:
    MessageReporter *m_previous;
    QStringList m_boxes;
};
