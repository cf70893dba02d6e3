// cardtool: the command line, then the main window over the serial port, with
// a simulated unit behind Comm 1 when asked for.

#include "commandline.h"
#include "frmmain.h"
#include "messageboxreporter.h"
#include "qtserialcontrol.h"
#include "runmain.h"
#include "simulatedunit.h"
#include "simulatormenu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMenuBar>
#include <QSerialPortInfo>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // "cardtool run SEQUENCE": unattended, without a window or a display.
    if (argc > 1 && std::strcmp(argv[1], "run") == 0)
        return RunMain(argc, argv);

    QCoreApplication::setApplicationName(QStringLiteral("cardtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARDTOOL_VERSION));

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
        if (options.listPorts) {
            print(stdout, CommandLine::portListing(QSerialPortInfo::availablePorts(), options));
            return 0;
        }
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("cardtool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/cardtool.png")));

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

    QtSerialControl MSComm1(options.portMap);
    frmMain window(MSComm1);
    MessageBoxReporter reporter(&window);
    installMessageReporter(&reporter);
    if (unit)
        window.menuBar()->addMenu(new SimulatorMenu(*unit, &window));

    window.show();
    const int status = app.exec();
    installMessageReporter(nullptr);
    return status;
}
