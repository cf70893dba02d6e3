/*
 * Builds a serial tool and a simulated unit on one line, and turns what each side recorded into
 * short tokens that a test can compare. Starting runs from the unit to the control, the engine and
 * the presenter, then opens the port; teardown closes the port before the unit stops. The
 * monitor's hex lines and the unit's raw blocks pass through the same naming, so both records read
 * alike.
 */
#include "tests/support/monitorfeed.h"
#include "tests/reliability/toolrig.h"

#include "core/catalogue.h"
#include "link/commport.h"
#include "core/frame.h"
#include "link/portmap.h"

#include <QHash>

ToolRig::ToolRig(MessageBoxes &boxes, const UnitConfig &config) : boxes(boxes), unit(config) {}

ToolRig::~ToolRig()
{
    // The control is null if the unit never started. Closing comes first, while the unit still
    // holds the far end.
    if (MSComm1)
        ShowPortFailure(CommClose(*MSComm1, window), window, boxes);
    // The engine was built on a reference to the control, so it goes before it.
    engine.reset();
    MSComm1.reset();
    unit.stop();
}

bool ToolRig::start(QString *error)
{
    if (!unit.start(error))
        return false;
    PortMap map;
    map.setDevice(1, unit.devicePath());
    MSComm1 = std::make_unique<QtSerialControl>(map);
    // Before the engine's own connection: onReceive runs ahead of the gathering.
    connect(MSComm1.get(), &SerialControl::OnComm, this, &ToolRig::MSComm1_OnComm);
    // Wired as the main window wires it: the engine first, then the window's
    // report of a lost device, from the control's own loss signal.
    engine = std::make_unique<EngineUnderTest>(*MSComm1, clock, pass, settings);
    presenter = std::make_unique<ExchangePresenter>(*engine, window, boxes);
    FeedMonitor(*engine, monitor);
    connect(MSComm1.get(), &SerialControl::DeviceLost, this, [this](const PortLoss &loss) {
        // Taken before CommLost acts on the control, so it shows the state at the moment of the
        // loss.
        gatheringAtLoss = MSComm1->RThreshold() == 0;
        CommLost(*MSComm1, window);
        ShowPortLoss(loss, window, boxes);
    });
    ShowPortFailure(CommOpen(*MSComm1, window, settings), window, boxes);
    // The message line supplies the error text, so the failure has to be shown before this check.
    if (!MSComm1->PortOpen()) {
        *error = window.messageLine();
        return false;
    }
    // Drops what opening the port recorded, so a test's records begin with its own exchange.
    clearRecords();
    return true;
}

void ToolRig::MSComm1_OnComm()
{
    // An empty std::function throws when called, hence the test of onReceive.
    if (MSComm1->CommEvent() == CommEvents::comEvReceive && onReceive)
        onReceive();
}

QByteArray ToolRig::frameFor(const char *entryText) const
{
    return MakeSendData(MakeCommand(entryText, QString(), QString(), settings.DataSeparator), settings);
}

QString ToolRig::blockToken(const QByteArray &block)
{
    // Only a whole block matches: 06 0D gives "ACK CR", but 0D 06 0D falls through to hex.
    static const QHash<QByteArray, QString> names = {
        {"\x05", QStringLiteral("ENQ")},
        {"\x06", QStringLiteral("ACK")},
        {"\x15", QStringLiteral("NAK")},
        {"\x18", QStringLiteral("CAN")},
        {"\x10", QStringLiteral("DLE")},
        {"\x04", QStringLiteral("EOT")},
        {"\r", QStringLiteral("CR")},
        {"\x06\r", QStringLiteral("ACK CR")},
        {"\x15\r", QStringLiteral("NAK CR")},
        {"\x18\r", QStringLiteral("CAN CR")},
        {"\x06\x05", QStringLiteral("ACK ENQ")},
        {"\x06\r\x05\r", QStringLiteral("ACK CR ENQ CR")},
    };
    const auto named = names.constFind(block);
    if (named != names.constEnd())
        return named.value();
    const bool start = block.startsWith('\x02');
    const bool end = block.contains('\x03');
    // STX, "DA", text and ETX give "frame DA"; without ETX it is "frame DA start". The check
    // characters are not examined, so a frame with a bad BCC reads the same.
    if (start)
        return QStringLiteral("frame ") + QString::fromLatin1(block.mid(1, 2)) + (end ? QString() : QStringLiteral(" start"));
    if (end)
        return QStringLiteral("frame end");
    return QStringLiteral("? ") + QString::fromLatin1(block.toHex(' ').toUpper());
}

QStringList ToolRig::monitorTokens() const
{
    QStringList tokens;
    const QList<QByteArray> lines = pane.lines();
    // The first "line" is what stood before the first CR LF: nothing here.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // "RD:06 0D" becomes "RD:ACK CR"; fromHex skips the spaces.
        if (line.startsWith("SD:") || line.startsWith("RD:"))
            tokens << QString::fromLatin1(line.left(3)) + blockToken(QByteArray::fromHex(line.mid(3)));
        else if (line.startsWith("Port lost: "))
            tokens << QStringLiteral("Port lost"); // the device path differs from run to run
        else
            tokens << QString::fromLatin1(line);
    }
    return tokens;
}

QStringList ToolRig::lineTokens() const
{
    QStringList tokens;
    for (const TranscriptEntry &entry : unit.transcript()) {
        const QString side = entry.direction == TranscriptEntry::HostToUnit ? QStringLiteral("host ")
                                                                             : QStringLiteral("unit ");
        // An entry without bytes is an event on the line, told by its note.
        if (entry.block.isEmpty())
            tokens << side + QLatin1Char('(') + entry.note + QLatin1Char(')');
        else
            tokens << side + blockToken(entry.block);
    }
    return tokens;
}

void ToolRig::clearRecords()
{
    // The caret goes back to 0 with the text it pointed into.
    pane.content.clear();
    pane.caret = 0;
    window.messageLines.clear();
    unit.clearTranscript();
}
