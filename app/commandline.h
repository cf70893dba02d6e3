#pragma once

// The command line of cardtool. With no options the tool starts as the
// operator knows it; the options only say which device each "Comm N" opens,
// list the serial ports, put a simulated unit behind Comm 1, write the trace
// to a file as it happens, or show a saved trace.

#include "portmap.h"

#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

struct CommandLineOptions {
    PortMap portMap;        // after every --port N=DEVICE
    bool listPorts = false; // --list-ports
    bool simulate = false;  // --simulate
    QString traceFile;      // --trace FILE: every block as JSON Lines, as it happens
    QString showTraceFile;  // --show-trace FILE: a saved trace, no port
};

class CommandLine {
public:
    enum class Outcome {
        Run,     // start the tool with options()
        Help,    // print helpText() and end
        Version, // print versionText() and end
        Error,   // print errorText() on standard error and end with UsageExitCode
    };

    static constexpr int UsageExitCode = 2;

    // The arguments as the process got them, the program first.
    Outcome parse(const QStringList &arguments);

    const CommandLineOptions &options() const { return m_options; }
    QString helpText() const { return m_helpText; }
    static QString versionText();
    QString errorText() const { return m_errorText; }

    // What --list-ports prints: the ports the system sees and the Comm 1 to 4 map.
    static QString portListing(const QList<QSerialPortInfo> &ports, const CommandLineOptions &options);

private:
    CommandLineOptions m_options;
    QString m_helpText;
    QString m_errorText;
};
