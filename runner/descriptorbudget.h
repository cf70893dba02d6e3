#pragma once

// The file descriptors that a run needs, set against the process's limit
// before anything opens: a run that would run out midway (a port that cannot
// open, a thread whose event loop cannot start) is refused at the start
// with the numbers instead.

#include <QString>
#include <QtGlobal>

struct DescriptorNeeds {
    int units = 0;
    bool simulated = false; // each unit has a simulated unit on a pty of its own
    bool traces = false;    // a trace file per unit
    bool reports = false;   // the JUnit or JSON spill files per unit
};

// Counted in /proc/PID/fd on runs of 1 to 64 simulated units with a trace
// and both reports (8 a unit, 5 with neither): the program's own (standard
// streams, the main event loop, the signal pipe; with room to spare), and
// those of each unit.
constexpr qint64 DescriptorsOfTheProgram = 32;
// The port, its lock file, the unit thread's event loop (its wake-up).
constexpr qint64 DescriptorsPerUnit = 3;
// The pseudo-terminal's master and the simulated unit's wake-up descriptor.
constexpr qint64 DescriptorsPerSimulatedUnit = 2;
constexpr qint64 DescriptorsPerTrace = 1;
constexpr qint64 DescriptorsPerReportSpill = 2;

qint64 DescriptorsNeeded(const DescriptorNeeds &needs);

struct DescriptorLimit {
    qint64 soft = 0; // in force
    qint64 hard = 0; // the most the soft limit may be raised to
    bool unlimited = false;
};

// Raises the soft limit to the hard one, as programs that hold many files
// open do (the soft limit of 1024 is there for programs that still use
// select()); returns the limits in force afterwards.
DescriptorLimit RaiseDescriptorLimit();

// Empty when the run fits; otherwise why it does not, with the numbers.
QString DescriptorShortfall(const DescriptorNeeds &needs, const DescriptorLimit &limit);
