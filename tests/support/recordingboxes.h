#pragma once

#include "core/messageboxes.h"

#include <QList>
#include <QString>

// Records the message boxes instead of showing them; hand it to whoever shows them.
class RecordingBoxes : public MessageBoxes {
public:
    struct Box {
        QString title;
        QString text;
        bool critical; // "Warning" with the critical icon; else an exclamation notice
    };

    void showFailure(const QString &description) override;
    void showNotice(const QString &title, const QString &text) override;

    QList<Box> boxes;
};
