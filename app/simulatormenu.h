#pragma once

// The Simulator menu of "cardtool --simulate": the operator plays the unit's
// part (inserting and removing the card, its BCC mode, its CR answers) and
// arms the faults that the tool must handle. Everything goes to the simulated
// unit through its thread-safe members; the unit runs on its own thread.

#include <QMenu>

class QAction;
class SimulatedUnit;
struct Fault;

class SimulatorMenu : public QMenu {
    Q_OBJECT
public:
    explicit SimulatorMenu(SimulatedUnit &unit, QWidget *parent = nullptr);

private:
    QAction *addFault(const QString &caption, const char *name, const Fault &fault);
    void showStatus();
    void reconnect();

    SimulatedUnit &m_unit;
    QMenu *m_status = nullptr;
};
