// cardtool: the command line, then the main window over the serial port, with
// a simulated unit behind Comm 1 when asked for; or a saved trace shown again.

#include "app/commandline.h"
#include "app/tracehtmlmain.h"
#include "app/comparemain.h"
#include "app/replaybench.h"
#include "core/outputclashes.h"
#include "link/devicelist.h"
#include "link/devicememory.h"
#include "ui/devicemenu.h"
#include "ui/frmmain.h"
#include "ui/windowboxes.h"
#include "link/deviceserialcontrol.h"
#include "ui/reconnectoffer.h"
#include "runner/runmain.h"
#include "sim/simulatedunit.h"
#include "app/simulatormenu.h"
#include "app/startup.h"
#include "link/systemdevicewatcher.h"
#include "link/systemportlister.h"
#include "monitor/tracefile.h"
#include "monitor/traceprinter.h"
#include "monitor/tracereader.h"
#include "ui/traceviewer.h"
#include "app/viewsettings.h"
#include "core/terminaltext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace {

// What is printed names devices, adapters' descriptor strings and the
// programs that hold a port: never raw on the terminal.
void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = TerminalText::shownLines(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Whether the window can be shown: a platform chosen by hand (offscreen,
// vnc, ...) is taken as it is; otherwise an X or Wayland display is needed.
bool hasDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int cardtoolMain(int argc, char *argv[]);

// The saved trace's lines on standard output; 0, or 1 when the trace has a
// fault (said on standard error, after the lines before it) or no records.
int PrintSavedTrace(const CommandLineOptions &options)
{
    TracePrintOptions printing;
    printing.view.explain = options.explain;
    printing.view.timestamps = options.timestamps;
    printing.step = options.traceStep;
    const TracePrintResult result = PrintTrace(options.showTraceFile, printing, stdout);
    if (!result.error.isEmpty()) {
        print(stderr, QStringLiteral("cardtool: %1\n").arg(result.error));
        return 1;
    }
    if (result.records == 0) {
        print(stderr, QStringLiteral("cardtool: %1: no trace records in it\n").arg(options.showTraceFile));
        return 1;
    }
    return 0;
}

} // namespace

// Nothing that runs out of memory or meets another fault ends the program
// with an abort: it says what happened on standard error and ends with a
// status of failure (3 for a run, a fault of the bench and not of the unit).
int main(int argc, char *argv[])
{
    const bool run = argc > 1 && std::strcmp(argv[1], "run") == 0;
    try {
        return cardtoolMain(argc, argv);
    } catch (const std::bad_alloc &) {
        print(stderr, QStringLiteral("cardtool: out of memory\n"));
    } catch (const std::exception &exception) {
        print(stderr, QStringLiteral("cardtool: %1\n").arg(QString::fromLocal8Bit(exception.what())));
    }
    return run ? 3 : 1;
}

namespace {

int cardtoolMain(int argc, char *argv[])
{
    // "cardtool run SEQUENCE": unattended, without a window or a display.
    if (argc > 1 && std::strcmp(argv[1], "run") == 0)
        return RunMain(argc, argv);
    // Two traces compared: no window either.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare-traces") == 0 || std::strncmp(argv[i], "--compare-traces=", 17) == 0)
            return CompareMain(argc, argv);
    }

    QCoreApplication::setOrganizationName(QStringLiteral("cardtool"));
    QCoreApplication::setApplicationName(QStringLiteral("cardtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARDTOOL_VERSION));

    // The devices chosen in the window in earlier runs; nothing else is kept.
    QSettings settings;
    DeviceMemory memory(settings);
    SystemPortLister lister;

    // The command line is handled before any window exists, so that --help,
    // --version, --list-ports and a wrong option work without a display.
    CommandLineOptions options;
    {
        QCoreApplication commandLineApp(argc, argv);
        CommandLine commandLine;
        switch (commandLine.parse(QCoreApplication::arguments())) {
        case CommandLine::Outcome::Help:
            print(stdout, commandLine.helpText());
            return 0;
        case CommandLine::Outcome::Version:
            print(stdout, CommandLine::versionText() + QLatin1Char('\n'));
            return 0;
        case CommandLine::Outcome::Error:
            print(stderr, QStringLiteral("cardtool: %1\nTry \"cardtool --help\" for the options.\n")
                              .arg(commandLine.errorText()));
            return CommandLine::UsageExitCode;
        case CommandLine::Outcome::Run:
            break;
        }
        options = commandLine.options();
        options.portMap = StartPortMap(options, memory);
        if (options.listPorts) {
            print(stdout, CommandLine::portListing(lister.ports(), options));
            return 0;
        }
    }

    // A saved trace drawn as a page needs no window and no display.
    if (!options.htmlFile.isEmpty())
        return TraceHtmlMain(options.showTraceFile, options.htmlFile);

    // A saved trace as text: over SSH, in a CI log, or when asked for.
    const bool traceAsText = options.showTraceAsText || options.explain || options.timestamps
        || !options.traceStep.isEmpty() || !hasDisplay();
    if (!options.showTraceFile.isEmpty() && traceAsText)
        return PrintSavedTrace(options);

    // A saved trace for the window: its first record is read before any
    // window, so that a file with nothing to show ends here, saying which
    // line is wrong and how. The viewer reads the rest as it shows it.
    if (!options.showTraceFile.isEmpty()) {
        TraceReader first;
        TraceRecord record;
        if (!first.open(options.showTraceFile) || !first.next(&record)) {
            if (!first.error().isEmpty())
                print(stderr, QStringLiteral("cardtool: %1\n").arg(first.error()));
            else
                print(stderr, QStringLiteral("cardtool: %1: no trace records in it\n").arg(options.showTraceFile));
            return 1;
        }
    }

    // A trace to replay is read before any window, as a saved trace is.
    if (!options.replayFile.isEmpty()) {
        ReplaySetup setup;
        QString error;
        if (!ReplaySetup::fromTrace(options.replayFile, QByteArray(), &setup, &error)) {
            print(stderr, QStringLiteral("cardtool: %1\n").arg(error));
            return 1;
        }
    }

    // The trace file first: a path that cannot be written ends the program
    // before any window or port opens.
    TraceFileWriter traceWriter;
    const OutputStream::Existing existing =
        options.overwriteTrace ? OutputStream::Existing::Overwrite : OutputStream::Existing::Refuse;
    // A trace that names the recording being replayed would replace it.
    OutputClashes clashes;
    clashes.addInput(QStringLiteral("--replay %1").arg(options.replayFile), options.replayFile);
    const int pieces = options.traceRotation.maxBytes > 0 ? options.traceRotation.keep : 0;
    for (const QString &piece : TracePieceNames(options.traceFile, pieces))
        clashes.addOutput(QStringLiteral("--trace %1").arg(piece), piece);
    if (const QString clash = clashes.firstClash(); !options.traceFile.isEmpty() && !clash.isEmpty()) {
        print(stderr, QStringLiteral("cardtool: %1\n").arg(clash));
        return CommandLine::UsageExitCode;
    }
    traceWriter.setRotation(options.traceRotation);
    if (!options.traceFile.isEmpty() && !traceWriter.open(options.traceFile, existing)) {
        print(stderr, QStringLiteral("cardtool: %1%2\n")
                          .arg(traceWriter.errorString(),
                               traceWriter.refusedExisting() ? QStringLiteral(" (--overwrite replaces it)") : QString()));
        return CommandLine::UsageExitCode;
    }

    // Without a display Qt would abort with advice about reinstalling.
    if (!hasDisplay()) {
        print(stderr, QStringLiteral("cardtool: no display to open the window on (DISPLAY and WAYLAND_DISPLAY "
                                     "are not set): run it on a desktop or set DISPLAY; without one, "
                                     "--list-ports, --show-trace (as text), cardtool run and cardunit-sim work\n"));
        return 1;
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("cardtool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/cardtool.png")));
    const ViewSettings view = LoadViewSettings();

    if (!options.showTraceFile.isEmpty()) {
        TraceViewer viewer(options.showTraceFile, view.maximumLines);
        // A bad line further on is said where it is found, as for the first.
        QObject::connect(&viewer, &TraceViewer::readFailed, &viewer,
                         [](const QString &error) { print(stderr, QStringLiteral("cardtool: %1\n").arg(error)); });
        viewer.setViewOptions(view.options);
        QObject::connect(&viewer, &TraceViewer::viewOptionsChanged, &SaveViewOptions);
        viewer.show();
        return app.exec();
    }

    // The simulated unit lives longest: the port closes before its pty goes.
    std::unique_ptr<SimulatedUnit> unit;
    if (options.simulate) {
        unit = std::make_unique<SimulatedUnit>();
        QString error;
        if (!unit->start(&error)) {
            print(stderr, QStringLiteral("cardtool: cannot start the simulated unit: %1\n").arg(error));
            return 1;
        }
        options.portMap.setDevice(1, unit->devicePath());
    }

    DeviceSerialControl MSComm1(options.portMap);
    WindowBoxes boxes;
    frmMain window(MSComm1, boxes);
    boxes.openOver(&window);
    window.setViewOptions(view.options);
    window.monitorLog().setMaximumLines(view.maximumLines);
    QObject::connect(&window, &frmMain::viewOptionsChanged, &SaveViewOptions);
    if (traceWriter.isOpen())
        window.setTraceWriter(&traceWriter);
    ApplyStartChoices(window.session(), options);

    DeviceList devices(lister, SystemDeviceWatcher());
    DeviceMenu deviceMenu(devices, MSComm1, &memory);
    window.addDeviceMenu(deviceMenu);
    ReconnectOffer reconnect(window.session(), deviceMenu);
    ReplayBench replay(MSComm1);
    QObject::connect(&replay, &ReplayBench::loaded, &deviceMenu, [&deviceMenu](const QString &device, const QString &trace) {
        deviceMenu.describeDevice(device, QStringLiteral("the replay of %1").arg(QFileInfo(trace).fileName()));
    });
    if (unit) {
        deviceMenu.describeDevice(unit->devicePath(), QStringLiteral("the simulated unit"));
        auto *menu = new SimulatorMenu(*unit, boxes, &window);
        replay.attach(*menu, boxes);
        window.menuBar()->addMenu(menu);
        QString error;
        if (!options.replayFile.isEmpty() && !replay.load(options.replayFile, &error)) {
            print(stderr, QStringLiteral("cardtool: %1\n").arg(error));
            return 1;
        }
    }

    window.show();
    if (OfferChooserAtStart(options, memory))
        QTimer::singleShot(0, &deviceMenu, &DeviceMenu::chooseDevice);
    const int status = app.exec();
    window.setTraceWriter(nullptr);
    if (traceWriter.isOpen() && !traceWriter.close()) {
        print(stderr, QStringLiteral("cardtool: %1\n").arg(traceWriter.errorString()));
        return status == 0 ? 1 : status;
    }
    return status;
}

} // namespace
