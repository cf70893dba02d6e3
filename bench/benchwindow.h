#pragma once

// The window's services for the engine and the port procedures, recorded
// instead of shown.

#include "link/windowlines.h"

#include <QString>

class BenchWindow : public WindowLines {
public:
    void setMessageLine(const QString &text) override { messageLine = text; ++messageLines; }
    void beep() override { ++beeps; }
    void setCommStatus(const QString &text) override { commStatus = text; }
    void setPortOpenEnabled(bool enabled) override { portOpenEnabled = enabled; }
    void setPortCloseEnabled(bool enabled) override { portCloseEnabled = enabled; }

    QString messageLine;
    int messageLines = 0;
    int beeps = 0;
    QString commStatus;
    bool portOpenEnabled = true;
    bool portCloseEnabled = false;
};
