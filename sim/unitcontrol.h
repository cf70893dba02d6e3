#pragma once

// The control lines of cardunit-sim, one command a line:
//   insert | remove | fault <place> <kind> [<count>] [gap <ms>] | fault clear |
//   status | hangup | reconnect | bcc 1|2 | cr on|off | delay <ms> |
//   transcript | help | quit
// A blank line, or one that starts with "#", does nothing.

#include <QByteArray>
#include <QString>

class SimulatedUnit;

class UnitControl {
public:
    struct Reply {
        bool ok = true;
        QString text;    // what to show (empty: nothing)
        bool quit = false;
    };

    explicit UnitControl(SimulatedUnit &unit);

    Reply execute(const QByteArray &line);
    static QString help();

private:
    SimulatedUnit &unit;
};
