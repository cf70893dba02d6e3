#pragma once

// The command line of cardtool. With no options the tool starts as the
// operator knows it; the options only say which device each "Comm N" opens,
// which line settings and BCC length the Comm menu starts with, list the
// serial ports, put a simulated unit behind Comm 1, write the trace to a file
// as it happens, or show a saved trace.

#include "link/portmap.h"
#include "link/serialportentry.h"
#include "monitor/tracerotation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A line settings text baud,parity,data,stop as the Comm menu entries that
// give it, by entry index (0 first): "9600,e,7,1" is 3, 0, 0, 0.
struct LineChoice {
    int baudrateIndex = 0;
    int bitlengthIndex = 0;
    int parityIndex = 0;
    int stopbitIndex = 0;
};

struct CommandLineOptions {
    PortMap portMap;                     // the defaults, after every --port N=DEVICE
    QList<int> portsGiven;               // the Comm entries that --port names (for this run only)
    std::optional<LineChoice> line;      // --line
    std::optional<int> bccLengthIndex;   // --bcc 1 or 2, as the BCC length entry (0 first)
    bool listPorts = false;              // --list-ports
    bool simulate = false;               // --simulate
    QString replayFile;                  // --replay TRACE: with --simulate, the trace plays the unit
    bool chooseDeviceIfUnmapped = false; // --choose-device-if-unmapped
    QString traceFile;                   // --trace FILE: every block as JSON Lines, as it happens
    bool overwriteTrace = false;         // --overwrite: an existing trace FILE is replaced
    TraceRotation traceRotation;         // --trace-max SIZE, --trace-keep N: FILE cut into pieces
    QString showTraceFile;               // --show-trace FILE: a saved trace, no port
    bool showTraceAsText = false;        // --text: the trace as text on standard output, even on a desktop
    bool explain = false;                // --explain: with the text, each block's note
    bool timestamps = false;             // --timestamps: with the text, each block's time
    QString traceStep;                   // --step TEXT: with the text, only the steps whose title holds it
    QString htmlFile;                    // --html FILE: with --show-trace, the trace drawn as a page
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
    static QString portListing(const QList<SerialPortEntry> &ports, const CommandLineOptions &options);

    // A --line text taken apart; false, with the reason in *why, for anything
    // that the Comm menu cannot choose.
    static bool parseLine(const QString &text, LineChoice *choice, QString *why);

private:
    CommandLineOptions m_options;
    QString m_helpText;
    QString m_errorText;
};
