#pragma once

#include "portdisplay.h"

#include <QList>
#include <QString>

// Keeps what the port procedures show, starting from the window's start-up
// display, and lists every change in order.
class RecordingPortDisplay : public PortDisplay {
public:
    void setCommStatus(const QString &text) override;
    void setMessageLine(const QString &text) override;
    void setPortOpenEnabled(bool enabled) override;
    void setPortCloseEnabled(bool enabled) override;

    QString commStatus = QStringLiteral("Comm port status : closed");
    QString messageLine;
    bool portOpenEnabled = true;
    bool portCloseEnabled = false;

    QList<QString> changes;
};
