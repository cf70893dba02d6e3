/*
 * Appends each failure and notice to one public list in call order, giving failures the fixed
 * title "Warning", so a caller can inspect them afterwards.
 */
#pragma once

// Keeps the message boxes instead of showing them.

#include "core/messageboxes.h"

#include <QList>
#include <QString>

class BenchReporter : public MessageBoxes {
public:
    struct Box {
        QString title;
        QString text;
    };

    void showFailure(const QString &description) override { boxes.append({QStringLiteral("Warning"), description}); }
    void showNotice(const QString &title, const QString &text) override { boxes.append({title, text}); }

    QList<Box> boxes;
};
