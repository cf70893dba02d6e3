#pragma once

// The Simulator menu of "cardtool --simulate": the operator plays the unit's
// part (inserting and removing the card, its BCC mode, its CR answers) and
// arms the faults that the tool must handle, or loads a recorded trace to
// replay as the unit. Everything goes to the simulated
// unit through its thread-safe members; the unit runs on its own thread.

#include <QMenu>

#include <functional>

class MessageBoxes;
class QAction;
class SimulatedUnit;
struct Fault;

class SimulatorMenu : public QMenu {
    Q_OBJECT
public:
    // A failure of the operator's choices is shown on boxes.
    SimulatorMenu(SimulatedUnit &unit, MessageBoxes &boxes, QWidget *parent = nullptr);

    // What Replay Status shows (the replay's progress), asked each time it opens.
    void setReplayStatus(std::function<QString()> status) { m_replayStatus = std::move(status); }

signals:
    // Replay a Trace: the operator chose a trace to play as the unit behind Comm 1.
    void replayRequested(const QString &tracePath);

private:
    void chooseReplay();

    QAction *addFault(const QString &caption, const char *name, const Fault &fault);
    void showStatus();
    void reconnect();

    SimulatedUnit &m_unit;
    MessageBoxes &m_boxes;
    QMenu *m_status = nullptr;
    std::function<QString()> m_replayStatus;
};
