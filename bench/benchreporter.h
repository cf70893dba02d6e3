/*
 * Records failures and notices in one list in the order they arrive, a failure always under the
 * title "Warning".
 */
#pragma once

// Keeps the message boxes instead of showing them, for as long as it lives.

#include "core/messagereporter.h"

#include <QList>
#include <QString>

class BenchReporter : public MessageReporter {
public:
    struct Box {
        QString title;
        QString text;
    };

    // Reporters must end in reverse order of creation, since each destructor reinstalls the
    // pointer that its own constructor received.
    BenchReporter() : m_previous(installMessageReporter(this)) {}
    ~BenchReporter() override { installMessageReporter(m_previous); }
    // A copy's destructor would reinstall m_previous a second time.
    BenchReporter(const BenchReporter &) = delete;
    BenchReporter &operator=(const BenchReporter &) = delete;

    void reportFailure(const QString &description) override { boxes.append({QStringLiteral("Warning"), description}); }
    void reportNotice(const QString &title, const QString &text) override { boxes.append({title, text}); }

    QList<Box> boxes;

private:
    MessageReporter *m_previous;
};
