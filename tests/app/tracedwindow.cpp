// A test program: cardtool's main window with its --trace file, made as the
// program makes them (the same command line, the same writer handed to the
// window), with Comm 1 opened from its menu entry at start, since a test
// cannot reach into the window of a separate process. tst_tracekill runs it
// against a simulated unit and kills it in the middle of a session.
//
//   tracedwindow --port 1=DEVICE --trace FILE

#include "app/commandline.h"
#include "core/messageboxes.h"
#include "ui/frmmain.h"
#include "link/qtserialcontrol.h"
#include "monitor/tracefile.h"

#include <QAction>
#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    CommandLine commandLine;
    if (commandLine.parse(QCoreApplication::arguments()) != CommandLine::Outcome::Run) {
        std::fprintf(stderr, "tracedwindow: %s\n", qPrintable(commandLine.errorText()));
        return CommandLine::UsageExitCode;
    }
    const CommandLineOptions options = commandLine.options();
    TraceFileWriter traceWriter;
    if (!traceWriter.open(options.traceFile)) {
        std::fprintf(stderr, "tracedwindow: %s\n", qPrintable(traceWriter.errorString()));
        return CommandLine::UsageExitCode;
    }
    QtSerialControl MSComm1(options.portMap);
    LogBoxes boxes;
    frmMain window(MSComm1, boxes);
    window.setTraceWriter(&traceWriter);
    window.show();
    window.findChild<QAction *>(QStringLiteral("menCommNo_0"))->trigger();
    std::printf("%s\n", MSComm1.PortOpen() ? "open" : "closed");
    std::fflush(stdout);
    return app.exec();
}
