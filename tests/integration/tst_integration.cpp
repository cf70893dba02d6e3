// Whole exchanges over a real line: the engine drives the real serial control
// on a pseudo-terminal, and the simulated unit answers on its own thread. The
// monitor shows what went over the line, so the tests compare it, one token a
// line. Every wait here is far longer than a loaded machine needs; only the
// protocol's own timing (the unit answers within ResponseWait) is assumed.

#include "core/messagetexts.h"
#include "core/catalogue.h"
#include "session/exchangepresenter.h"
#include "engine/clock.h"
#include "link/commport.h"
#include "engine/engine.h"
#include "tests/support/monitorfeed.h"
#include "tests/support/memorypane.h"
#include "core/frame.h"
#include "monitor/monitorlog.h"
#include "link/portmap.h"
#include "engine/qteventpass.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/recordingwindowlines.h"
#include "sim/simulatedunit.h"

#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<Fault>)

namespace {

// Long enough for any machine to finish an exchange of a few blocks.
constexpr int settleMs = 20000;

// A monitor line in words: control characters by name, a frame by its
// response code, notes as they are.
QString token(const QByteArray &line)
{
    if (!line.startsWith("SD:") && !line.startsWith("RD:"))
        return QString::fromLatin1(line);
    const QByteArray block = QByteArray::fromHex(line.mid(3));
    static const QHash<QByteArray, QString> names = {
        {"\x05", QStringLiteral("ENQ")},     {"\x06", QStringLiteral("ACK")},
        {"\x15", QStringLiteral("NAK")},     {"\x18", QStringLiteral("CAN")},
        {"\x04", QStringLiteral("EOT")},     {"\x06\x05", QStringLiteral("ACK ENQ")},
    };
    QString word = names.value(block);
    if (word.isEmpty())
        word = block.startsWith('\x02') ? QStringLiteral("frame ") + QString::fromLatin1(block.mid(1, 2))
                                        : QStringLiteral("? ") + QString::fromLatin1(line.mid(3));
    return QString::fromLatin1(line.left(3)) + word;
}

struct Line {
    Line(MessageBoxes &boxes, const UnitConfig &config, const ResorceSettings &toolSettings = ResorceSettings())
        : boxes(boxes), settings(toolSettings), unit(config)
    {
    }

    bool start(QString *error)
    {
        if (!unit.start(error))
            return false;
        PortMap map;
        map.setDevice(1, unit.devicePath());
        MSComm1 = std::make_unique<QtSerialControl>(map);
        engine = std::make_unique<Engine>(*MSComm1, clock, pass, settings);
        presenter = std::make_unique<ExchangePresenter>(*engine, window, boxes);
        FeedMonitor(*engine, monitor);
        ShowPortFailure(CommOpen(*MSComm1, display, settings), display, boxes);
        return MSComm1->PortOpen();
    }

    ~Line()
    {
        if (MSComm1)
            ShowPortFailure(CommClose(*MSComm1, display), display, boxes);
    }

    QStringList tokens() const
    {
        QStringList result;
        const QList<QByteArray> lines = pane.lines();
        for (qsizetype i = 1; i < lines.size(); ++i)
            result << token(lines.at(i));
        return result;
    }

    MessageBoxes &boxes;
    ResorceSettings settings;
    SimulatedUnit unit;
    RecordingWindowLines display;
    std::unique_ptr<QtSerialControl> MSComm1;
    MemoryPane pane;
    MonitorLog monitor{pane};
    RecordingWindowLines window;
    SteadyClock clock;
    QtEventPass pass{clock};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ExchangePresenter> presenter;
};

QByteArray frameFor(const char *entry, const FramingSettings &framing = FramingSettings())
{
    return MakeSendData(MakeCommand(entry, QString(), QString(), framing.DataSeparator), framing);
}

Fault fault(FaultKind kind, FaultPlace place, int count = 1)
{
    Fault f;
    f.kind = kind;
    f.place = place;
    f.count = count;
    return f;
}

// The tokens of a monitor, separated by "|".
QStringList words(const char *tokens)
{
    return QString::fromLatin1(tokens).split(QLatin1Char('|'));
}

const QString overflowText = QStringLiteral("Communication Data Error. Data send overflow.\r\n[NAK] Received");

} // namespace

class TestIntegration : public QObject {
    Q_OBJECT

private slots:

    void exchange_data();
    void exchange();
    void twoEnginesSideBySide();
};

void TestIntegration::exchange_data()
{
    QTest::addColumn<QByteArray>("entry"); // empty: the card is inserted instead
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("boxes");

    // The handshake of a command whose frame begins with these two characters.
    auto command = [](const char *start) {
        return words("SD:ENQ|RD:ACK") << QStringLiteral("SD:frame ") + QLatin1String(start) << words("RD:ACK|SD:EOT");
    };
    const QString good = QStringLiteral("Command and response OK");
    const QString read = QStringLiteral("Read response");
    const QString holding = QStringLiteral("Card holding event response");

    QTest::newRow("command without data")
        << QByteArray("Reset") << QList<Fault>{} << command("RS") + words("RD:ACK") << good
        << QStringLiteral("Status : ") + good << QStringList{};
    QTest::newRow("Read with its data frame")
        << QByteArray("Read") << QList<Fault>{}
        << command("CR") + words("RD:ACK ENQ|SD:ACK|RD:frame DR|SD:ACK|RD:EOT|SD:ACK") << read
        << QStringLiteral("Status : ") + read << QStringList{};
    QTest::newRow("bad data frame repeated after NAK")
        << QByteArray("Read") << QList<Fault>{fault(FaultKind::BadBcc, FaultPlace::DataFrame)}
        << command("CR") + words("RD:ACK ENQ|SD:ACK|RD:frame DR|   <BCC Error>|SD:NAK|RD:frame DR|SD:ACK|RD:EOT|SD:ACK")
        << read << QStringLiteral("Status : ") + read << QStringList{};
    QTest::newRow("NAK overflow")
        << QByteArray("Reset") << QList<Fault>{fault(FaultKind::Nak, FaultPlace::Enq, 3)}
        << words("SD:ENQ|RD:NAK|SD:ENQ|RD:NAK|SD:ENQ|RD:NAK") << overflowText
        << QStringLiteral("Status : ") + overflowText << QStringList{QStringLiteral("Communication Error|") + overflowText};
    QTest::newRow("no response")
        << QByteArray("Reset") << QList<Fault>{fault(FaultKind::NoAnswer, FaultPlace::Enq)} << words("SD:ENQ")
        << QStringLiteral("No response") << QStringLiteral("Status : Communication error.  No response")
        << QStringList{};
    QTest::newRow("unsolicited card event")
        << QByteArray() << QList<Fault>{}
        << words("RD:ENQ|SD:ACK|RD:frame DH|SD:ACK|RD:EOT|SD:ACK") << holding
        << QStringLiteral("Status : ") + holding << QStringList{};
}

void TestIntegration::exchange()
{
    QFETCH(QByteArray, entry);
    QFETCH(QList<Fault>, faults);
    QFETCH(QStringList, monitor);

    RecordingBoxes reporter;
    UnitConfig config;
    // A card lies in the unit for the commands; the card event brings one.
    config.cardInside = !entry.isEmpty();
    Line line{reporter, config};
    QString error;
    QVERIFY2(line.start(&error), qPrintable(error));
    for (const Fault &f : faults)
        line.unit.armFault(f);
    if (!entry.isEmpty())
        line.engine->SendProcess(frameFor(entry.constData()));
    else
        QVERIFY(line.unit.insertCard(&error));

    QTRY_COMPARE_WITH_TIMEOUT(line.tokens(), monitor, settleMs);
    // Nothing more comes: the line stays quiet well past CharWait.
    QTest::qWait(300);
    QCOMPARE(line.tokens(), monitor);

    const TransactionState &state = line.engine->transactionState();
    QTEST(MessageTexts::statusText(state.StatusText), "status");
    QVERIFY(!line.window.messageLines.isEmpty());
    QTEST(line.window.messageLines.constLast(), "message");
    QStringList boxes;
    for (const RecordingBoxes::Box &box : reporter.boxes)
        boxes << box.title + QLatin1Char('|') + box.text;
    QTEST(boxes, "boxes");
    QVERIFY(!state.Sending);
    QVERIFY(!state.DataExpected);
    QVERIFY(!line.engine->isBusy());
}

void TestIntegration::twoEnginesSideBySide()
{
    // Two ports in one process, each with its own settings: Comm A at 9600
    // with a one-byte BCC, Comm B at 19200 with two hex digits and CR. B's
    // unit announces a card while A's command waits, so B's receive handler
    // runs inside A's waits; neither may use the other's settings or state.
    RecordingBoxes reporter;
    UnitConfig configA;
    UnitConfig configB;
    configB.lineSettings = "19200,e,7,1";
    configB.bccMode = 2;
    configB.cardInside = false;
    ResorceSettings settingsB;
    settingsB.CommSetting.Baudrate = 19200;
    settingsB.BCCMode = 2;
    Line a{reporter, configA};
    Line b{reporter, configB, settingsB};
    QString error;
    QVERIFY2(a.start(&error), qPrintable(error));
    QVERIFY2(b.start(&error), qPrintable(error));

    // The card goes in as soon as A's command is under way.
    QTimer::singleShot(20, [&] { QVERIFY(b.unit.insertCard(&error)); });
    a.engine->SendProcess(frameFor("Read"));

    const QStringList readRoad =
        words("SD:ENQ|RD:ACK|SD:frame CR|RD:ACK|SD:EOT|RD:ACK ENQ|SD:ACK|RD:frame DR|SD:ACK|RD:EOT|SD:ACK");
    const QStringList cardRoad = words("RD:ENQ|SD:ACK|RD:frame DH|SD:ACK|RD:EOT|SD:ACK");
    QTRY_COMPARE_WITH_TIMEOUT(a.tokens(), readRoad, settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(b.tokens(), cardRoad, settleMs);
    QCOMPARE(MessageTexts::statusText(a.engine->transactionState().StatusText), QStringLiteral("Read response"));
    QCOMPARE(MessageTexts::statusText(b.engine->transactionState().StatusText), QStringLiteral("Card holding event response"));
    // B's data frame came with two hex digits and CR, and passed B's check.
    const QList<QByteArray> linesB = b.pane.lines();
    QVERIFY(std::any_of(linesB.begin(), linesB.end(),
                        [](const QByteArray &line) { return line.startsWith("RD:02 44 48") && line.endsWith(" 0D"); }));

    // And B's own command, framed by B's settings.
    b.pane.content.clear();
    b.pane.caret = 0;
    b.engine->SendProcess(frameFor("Read", settingsB));
    QTRY_COMPARE_WITH_TIMEOUT(b.tokens(), readRoad, settleMs);
    QCOMPARE(MessageTexts::statusText(b.engine->transactionState().StatusText), QStringLiteral("Read response"));
    QVERIFY(reporter.boxes.isEmpty());
    QVERIFY(!a.engine->isBusy());
    QVERIFY(!b.engine->isBusy());
}

QTEST_GUILESS_MAIN(TestIntegration)
#include "tst_integration.moc"
