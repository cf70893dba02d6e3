#pragma once

// The View menu's hold on the monitor: Timestamps, Explain and Control Names
// set the log's view options (and the find bar's names), Hide Handshake and
// Show SD:/RD: Only its filter, and Find, Find Next and Find Previous drive
// the find bar. The window gives it the menu's entries; they stay the form's.

#include "monitor/monitorlog.h"

#include <QObject>

class FindBar;
class QAction;

struct MonitorMenuActions {
    QAction *timestamps = nullptr;
    QAction *explain = nullptr;
    QAction *controlNames = nullptr;
    QAction *hideHandshake = nullptr;
    QAction *showBoth = nullptr;
    QAction *showSent = nullptr;
    QAction *showReceived = nullptr;
    QAction *find = nullptr;
    QAction *findNext = nullptr;
    QAction *findPrevious = nullptr;
};

class MonitorMenus : public QObject {
    Q_OBJECT
public:
    MonitorMenus(const MonitorMenuActions &actions, MonitorLog &log, FindBar &findBar, QObject *parent);

    // The options in force, the check marks following them.
    void setViewOptions(const MonitorViewOptions &options);

signals:
    // The operator changed an option (the window remembers them for the next run).
    void viewOptionsChanged(const MonitorViewOptions &options);

private:
    void optionChosen();
    void applyFilter();

    MonitorMenuActions m_actions;
    MonitorLog &m_log;
    FindBar &m_findBar;
};
