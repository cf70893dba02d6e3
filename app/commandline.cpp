#include "commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Test and demonstration tool for serial card reader/writer units.\n"
        "Without options the tool starts with its default settings and the port closed."));
    // Not addHelpOption(): its --help-all offers Qt's own options, which this
    // command line does not take (Qt reads them from its environment variables).
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The device that \"Comm N\" opens (N 1 to 4), for example "
                                                 "--port 3=/dev/ttyUSB0. May be given for several ports."),
                                  QStringLiteral("N=DEVICE"));
    const QCommandLineOption listPorts(QStringLiteral("list-ports"),
                                       QStringLiteral("List the serial ports of this system and the devices "
                                                      "that Comm 1 to 4 open, then end."));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Start a simulated unit on a pseudo-terminal and let Comm 1 "
                                                     "open it. The port still opens only from the Comm menu."));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Write every block and verdict to FILE as JSON Lines as it happens, "
                                                  "one object a line, each on disk at once."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption showTrace(QStringLiteral("show-trace"),
                                       QStringLiteral("Show a trace saved as JSON Lines (File, Save Trace, or --trace) "
                                                      "in a read-only monitor; no port is opened."),
                                       QStringLiteral("FILE"));
    parser.addOptions({port, listPorts, simulate, trace, showTrace});
    m_helpText = parser.helpText();
    if (!m_helpText.endsWith(QLatin1Char('\n')))
        m_helpText += QLatin1Char('\n');
    m_options = CommandLineOptions();

    auto fail = [this](const QString &why) {
        m_errorText = why;
        return Outcome::Error;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help))
        return Outcome::Help;
    if (parser.isSet(version))
        return Outcome::Version;
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    for (const QString &mapping : parser.values(port)) {
        QString why;
        if (!m_options.portMap.applyMapping(mapping, &why))
            return fail(QStringLiteral("--port %1: %2").arg(mapping, why));
    }
    m_options.listPorts = parser.isSet(listPorts);
    m_options.simulate = parser.isSet(simulate);
    m_options.traceFile = parser.value(trace);
    m_options.showTraceFile = parser.value(showTrace);
    if (parser.isSet(trace) && m_options.traceFile.isEmpty())
        return fail(QStringLiteral("--trace: the file name is empty"));
    if (parser.isSet(showTrace) && m_options.showTraceFile.isEmpty())
        return fail(QStringLiteral("--show-trace: the file name is empty"));
    // A saved trace is only shown: nothing runs that would make a new one.
    if (parser.isSet(showTrace) && (m_options.simulate || parser.isSet(trace)))
        return fail(QStringLiteral("--show-trace opens no port: it goes with neither --simulate nor --trace"));

    // Comm 1 cannot lead to two places at once.
    if (m_options.simulate) {
        for (const QString &mapping : parser.values(port)) {
            if (mapping.section(QLatin1Char('='), 0, 0).toInt() == 1)
                return fail(QStringLiteral("--port %1: --simulate already gives Comm 1 to the simulated unit")
                                .arg(mapping));
        }
    }
    return Outcome::Run;
}

QString CommandLine::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

QString CommandLine::portListing(const QList<QSerialPortInfo> &ports, const CommandLineOptions &options)
{
    QString text = QStringLiteral("Serial ports of this system:\n");
    if (ports.isEmpty())
        text += QStringLiteral("  (none found)\n");
    for (const QSerialPortInfo &info : ports) {
        text += QStringLiteral("  ") + info.systemLocation();
        QStringList about;
        if (!info.description().isEmpty())
            about << info.description();
        if (!info.manufacturer().isEmpty())
            about << info.manufacturer();
        if (!about.isEmpty())
            text += QStringLiteral("  ") + about.join(QStringLiteral(", "));
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("The Comm menu opens:\n");
    for (int number = 1; number <= PortMap::PortCount; ++number) {
        text += QStringLiteral("  Comm %1  ").arg(number);
        if (number == 1 && options.simulate)
            text += QStringLiteral("the simulated unit (a pseudo-terminal made at start)");
        else
            text += options.portMap.device(number);
        text += QLatin1Char('\n');
    }
    return text;
}
