#pragma once

#include "enginewindow.h"
#include "portdisplay.h"

#include <QList>
#include <QString>

// The window as the port procedures and the engine see it, kept instead of
// shown. The message line is one, as in the window: the port procedures and
// the engine write the same line, and every text it shows is listed in order.
class WindowRecorder : public PortDisplay, public EngineWindow {
public:
    void setCommStatus(const QString &text) override { commStatus = text; }
    void setMessageLine(const QString &text) override { messageLines << text; }
    void setPortOpenEnabled(bool enabled) override { portOpenEnabled = enabled; }
    void setPortCloseEnabled(bool enabled) override { portCloseEnabled = enabled; }
    void beep() override { ++beeps; }

    QString messageLine() const { return messageLines.isEmpty() ? QString() : messageLines.back(); }

    QString commStatus = QStringLiteral("Comm port status : closed");
    bool portOpenEnabled = true;
    bool portCloseEnabled = false;
    QList<QString> messageLines;
    int beeps = 0;
};
