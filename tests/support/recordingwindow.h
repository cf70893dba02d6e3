#pragma once

#include "enginewindow.h"

#include <QList>
#include <QString>

// Records the message lines and beeps that the engine produces.
class RecordingWindow : public EngineWindow {
public:
    void setMessageLine(const QString &text) override { messageLines << text; }
    void beep() override { ++beeps; }

    QList<QString> messageLines;
    int beeps = 0;
};
