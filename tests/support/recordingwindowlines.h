#pragma once

#include "link/windowlines.h"

#include <QList>
#include <QString>

// The window's lines kept instead of shown, starting from the window's
// start-up state. The message line is one, as in the window: the port
// procedures and the engine write the same line, and every text it shows is
// listed in order; changes lists every call in order.
class RecordingWindowLines : public WindowLines {
public:
    void setMessageLine(const QString &text) override
    {
        messageLines << text;
        changes << QStringLiteral("message ") + text;
    }
    void setCommStatus(const QString &text) override
    {
        commStatus = text;
        changes << QStringLiteral("status ") + text;
    }
    void setPortOpenEnabled(bool enabled) override
    {
        portOpenEnabled = enabled;
        changes << QStringLiteral("portOpen %1").arg(enabled);
    }
    void setPortCloseEnabled(bool enabled) override
    {
        portCloseEnabled = enabled;
        changes << QStringLiteral("portClose %1").arg(enabled);
    }
    void beep() override { ++beeps; }

    QString messageLine() const { return messageLines.isEmpty() ? QString() : messageLines.back(); }

    QString commStatus = QStringLiteral("Comm port status : closed");
    bool portOpenEnabled = true;
    bool portCloseEnabled = false;
    QList<QString> messageLines;
    int beeps = 0;
    QList<QString> changes;
};
