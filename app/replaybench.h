#pragma once

// The replayed unit of the window: "cardtool --simulate --replay TRACE" and
// Simulator > Replay a Trace put a recorded session behind Comm 1 in place of
// the simulated unit (the next Port Open reaches it). Loading another trace
// ends the replay before it.

#include "sim/replayunit.h"

#include <QObject>
#include <QString>

#include <memory>

class MessageBoxes;
class PortMapHolder;
class SimulatorMenu;

class ReplayBench : public QObject {
    Q_OBJECT
public:
    explicit ReplayBench(PortMapHolder &ports, QObject *parent = nullptr);

    // Starts the replay and points Comm 1 at it; false with the reason.
    bool load(const QString &tracePath, QString *error);
    QString devicePath() const;
    // How the replay goes, in words, for the menu.
    QString status() const;
    // The menu's Replay a Trace loads here (a failure in a message box), its
    // Replay Status shows status().
    void attach(SimulatorMenu &menu, MessageBoxes &boxes);

signals:
    // Comm 1 leads to a new replay at devicePath().
    void loaded(const QString &devicePath, const QString &tracePath);

private:
    PortMapHolder &m_ports;
    std::unique_ptr<ReplayUnit> m_unit;
    QString m_trace;
    QString m_settingsNote;
};
