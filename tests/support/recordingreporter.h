#pragma once

#include "core/messagereporter.h"

#include <QList>
#include <QString>

// Records the message boxes instead of showing them; installs itself for its
// lifetime.
class RecordingReporter : public MessageReporter {
public:
    struct Box {
        QString title;
        QString text;
        bool critical; // "Warning" with the critical icon; else an exclamation notice
    };

    RecordingReporter() : m_previous(installMessageReporter(this)) {}
    ~RecordingReporter() override { installMessageReporter(m_previous); }

    void reportFailure(const QString &description) override;
    void reportNotice(const QString &title, const QString &text) override;

    QList<Box> boxes;

private:
    MessageReporter *m_previous;
};
