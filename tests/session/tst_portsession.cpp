// The port session over a fake control in virtual time, without a window:
// a setting stored and said before an open port reopens with it, the port
// chosen and opened, commands sent by identity, the records made only
// while something takes them, the counters from zero at each opening, a
// trace file that fails reported once, a lost device shown once, and each
// session's boxes on the boxes it was given.

#include "core/controlcharacters.h"
#include "core/frame.h"
#include "monitor/tracefile.h"
#include "session/portsession.h"
#include "tests/support/fakeserialcontrol.h"
#include "tests/support/memorypane.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/scriptedunit.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One byte each, so they compare directly with whole entries of the control's outputs and with the
// bytes of a trace record.
const QByteArray ENQ(1, ControlCharacter::ENQ);
const QByteArray ACK(1, ControlCharacter::ACK);

using Choose = std::function<void(PortSession &)>;

// The request for a catalogue entry, as the command list names it.
CommandRequest command(const char *entryText, const QByteArray &parameter = QByteArray(),
                       const QList<QByteArray> &tracks = QList<QByteArray>())
{
    CommandRequest request;
    for (const CatalogueEntry &entry : Catalogue()) {
        if (qstrcmp(entry.text, entryText) == 0)
            request.entry = &entry;
    }
    Q_ASSERT(request.entry);
    request.parameter = parameter;
    request.tracks = tracks;
    return request;
}

} // namespace

Q_DECLARE_METATYPE(Choose)
Q_DECLARE_METATYPE(CommandRequest)

class TestPortSession : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this pair around each test function and, for a test with a data table, around
    // each row. Port state, counters and signal connections therefore never carry over from one
    // row to the next.
    void init();
    void cleanup();

    void settingChosen_data();
    void settingChosen();
    void choosePortOpensIt();
    void sendCommand_data();
    void sendCommand();
    void commandFrameOfARequest();
    void exchangeCompletedOnceItsDataHasCome();
    void liveMonitorAndTraceShownAgainAlike_data();
    void liveMonitorAndTraceShownAgainAlike();
    void recordsOnlyWhileTaken();
    void countersFromZeroAtEachOpening();
    void traceFileFailureReportedOnce();
    void deviceLossShownOnce_data();
    void deviceLossShownOnce();
    void boxesGoToTheSessionThatRaisedThem();
    void closeWhileABlockIsGathered_data();
    void closeWhileABlockIsGathered();

private:
    void openPort();

    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<ScriptedUnit> unit;
    std::unique_ptr<MemoryPane> pane;
    std::unique_ptr<RecordingWindowLines> lines;
    std::unique_ptr<PortSession> session;
};

void TestPortSession::init()
{
    reporter = std::make_unique<RecordingBoxes>();
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    unit = std::make_unique<ScriptedUnit>(*line, *clock, *pass);
    pane = std::make_unique<MemoryPane>();
    lines = std::make_unique<RecordingWindowLines>();
    session = std::make_unique<PortSession>(*line, *pane, *lines, *reporter, clock.get(), pass.get());
}

// The session and the unit go first because they were given references and raw pointers to the
// others. Letting the smart pointers be replaced in the next init() instead would destroy the
// reporter and the line while the old session still exists.
void TestPortSession::cleanup()
{
    session.reset();
    unit.reset();
    pass.reset();
    clock.reset();
    line.reset();
    lines.reset();
    pane.reset();
    reporter.reset();
}

// A failed QVERIFY returns only from this helper. The test is marked as failed, but the calling
// function still runs on.
void TestPortSession::openPort()
{
    session->choosePort(1);
    QVERIFY(line->PortOpen());
}

// Each row makes one choice on a session that starts at 9600,e,7,1 with BCC mode 1, and expects
// the full settings text afterwards. A row thus also shows that the other values stayed as they
// were: 19200 gives 19200,e,7,1.
void TestPortSession::settingChosen_data()
{
    QTest::addColumn<Choose>("choose");
    QTest::addColumn<PortSession::Setting>("setting");
    QTest::addColumn<QByteArray>("settingsText"); // on the control once reopened
    QTest::addColumn<int>("bccMode");

    QTest::newRow("19200") << Choose([](PortSession &s) { s.setBaudrate(19200); }) << PortSession::Setting::Baudrate
                           << QByteArray("19200,e,7,1") << 1;
    QTest::newRow("8 bits") << Choose([](PortSession &s) { s.setBitlength(8); }) << PortSession::Setting::Bitlength
                            << QByteArray("9600,e,8,1") << 1;
    QTest::newRow("none") << Choose([](PortSession &s) { s.setParity(0); }) << PortSession::Setting::Parity
                          << QByteArray("9600,n,7,1") << 1;
    QTest::newRow("2 bits") << Choose([](PortSession &s) { s.setStopbit(2); }) << PortSession::Setting::Stopbit
                            << QByteArray("9600,e,7,2") << 1;
    // The BCC mode has no place in the control's settings text, which stays 9600,e,7,1. The port
    // is still closed and opened again, and the mode is looked up in the engine's framing.
    QTest::newRow("2 byte + CR") << Choose([](PortSession &s) { s.setBccMode(2); }) << PortSession::Setting::BccMode
                                 << QByteArray("9600,e,7,1") << 2;
    // Choosing the value already in force is no shortcut: it is announced, and the port is
    // reopened like for a new value.
    QTest::newRow("the value in force") << Choose([](PortSession &s) { s.setBaudrate(9600); })
                                        << PortSession::Setting::Baudrate << QByteArray("9600,e,7,1") << 1;
}

void TestPortSession::settingChosen()
{
    QFETCH(Choose, choose);
    QFETCH(PortSession::Setting, setting);
    QFETCH(QByteArray, settingsText);
    QFETCH(int, bccMode);

    openPort();
    QList<PortSession::Setting> said;
    QList<qsizetype> callsWhenSaid; // of the control, since the choice
    // Connected after openPort(), because choosing the port announces a setting too, and that one
    // would stand in the list before the expected one.
    connect(session.get(), &PortSession::settingChosen, this, [&](PortSession::Setting chosen) {
        said << chosen;
        callsWhenSaid << line->calls.size();
    });

    // Open: said before anything reaches the control, then closed and opened with it.
    line->calls.clear();
    choose(*session);
    QCOMPARE(said, QList<PortSession::Setting>{setting});
    QCOMPARE(callsWhenSaid, QList<qsizetype>{0});
    QCOMPARE(line->calls.first(), u"setPortOpen 0"_s);
    QVERIFY(line->calls.contains(u"setSettings "_s + QString::fromLatin1(settingsText)));
    QCOMPARE(line->calls.last(), u"setPortOpen 1"_s);
    // The new value has to agree in four places: the control's calls, the status line, the
    // session's settings and, for the BCC mode, the engine's framing.
    QCOMPARE(lines->commStatus, u"Comm port status : opened\r\nComm 1 : "_s + QString::fromLatin1(settingsText));
    QCOMPARE(MakeSettings(session->settings().CommSetting), settingsText);
    QCOMPARE(int(session->engine().framing().BCCMode), bccMode);

    // Closed: the value is stored and said, and the port stays closed.
    session->closePort(u"Port closed"_s);
    said.clear();
    // closePort() may have left calls of its own in the log. Clearing it here makes the empty log
    // below speak for the choice alone.
    line->calls.clear();
    choose(*session);
    QCOMPARE(said, QList<PortSession::Setting>{setting});
    QVERIFY(line->calls.isEmpty());
    QVERIFY(!line->PortOpen());
    QVERIFY(reporter->boxes.isEmpty());
}

// Choosing a port is enough to open it, with no separate open call. Port 3 is used so that the
// number on the control and in the status line must come from the choice.
void TestPortSession::choosePortOpensIt()
{
    QList<PortSession::Setting> said;
    connect(session.get(), &PortSession::settingChosen, this,
            [&](PortSession::Setting chosen) { said << chosen; });
    session->choosePort(3);
    QCOMPARE(said, QList<PortSession::Setting>{PortSession::Setting::Port});
    QVERIFY(session->portOpen());
    QCOMPARE(line->CommPort(), qint16(3));
    QCOMPARE(lines->commStatus, u"Comm port status : opened\r\nComm 3 : 9600,e,7,1"_s);
    QCOMPARE(lines->messageLine(), u"Comm port open complete"_s);
    // The two window actions exclude each other: with the port open, only closing is offered.
    QVERIFY(!lines->portOpenEnabled);
    QVERIFY(lines->portCloseEnabled);

    session->closePort(u"Port closed"_s);
    QVERIFY(!session->portOpen());
    QCOMPARE(lines->commStatus, u"Comm port status : closed"_s);
}

void TestPortSession::sendCommand_data()
{
    QTest::addColumn<CommandRequest>("request");
    QTest::addColumn<QByteArray>("commandText");

    const QByteArray US(1, ControlCharacter::US);
    QTest::newRow("a command") << command("Reset") << QByteArray("RS");
    QTest::newRow("a parameter") << command("EEPROM Read (address)", "10") << QByteArray("ER10");
    // The tracks joined by the separator; the empty ones at the end are not written.
    QTest::newRow("tracks") << command("Write (first/second/third)", QByteArray(), {"AB", "", "CD"})
                            << QByteArray("CWCAB" + US + US + "CD");
    QTest::newRow("an empty last track") << command("Write (first/second/third)", QByteArray(), {"AB", "CD", ""})
                                         << QByteArray("CWCAB" + US + "CD");
}

void TestPortSession::sendCommand()
{
    QFETCH(CommandRequest, request);
    QFETCH(QByteArray, commandText);

    openPort();
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    session->sendCommand(request);
    QCOMPARE(reporter->boxes.size(), 0);
    QCOMPARE(line->outputs.value(0), ENQ);
    QCOMPARE(line->outputs.value(1), MakeSendData(commandText, session->settings()));
}

void TestPortSession::commandFrameOfARequest()
{
    // Framed with the BCC in force.
    QCOMPARE(session->commandFrame(command("Write (first/second/third)", QByteArray(), {"AB", "CD"})),
             MakeSendData("CWCAB" + session->settings().DataSeparator + "CD", session->settings()));
    session->setBccMode(2);
    QCOMPARE(session->commandFrame(command("Reset")), MakeSendData("RS", session->settings()));
    // A const computation: it shows nothing.
    QCOMPARE(reporter->boxes.size(), 0);
}

// The exchange is complete when the data that the unit announced has come and
// its EOT is answered, not when SendProcess returns; and once only.
void TestPortSession::exchangeCompletedOnceItsDataHasCome()
{
    openPort();
    const QByteArray frame = MakeSendData("DR;12?", session->settings());
    const QByteArray EOT(1, ControlCharacter::EOT);
    int hostBlocks = 0;
    // ENQ, frame and EOT of the command (ACK ENQ to the EOT: data follows);
    // the ACK that takes the data up, the ACK to the frame, the ACK to the EOT.
    unit->reaction = [&](const QByteArray &) {
        switch (++hostBlocks) {
        case 1:
        case 2:
            return ScriptedUnit::says(ACK);
        case 3:
            return ScriptedUnit::says(ACK + ENQ);
        case 4:
            return ScriptedUnit::says(frame, 100);
        case 5:
            return ScriptedUnit::says(EOT, 100);
        default:
            return ScriptedUnit::silence();
        }
    };
    QList<CompletedExchange> completed;
    int blocksWhenCompleted = 0;
    connect(session.get(), &PortSession::exchangeCompleted, this, [&](const CompletedExchange &exchange) {
        completed << exchange;
        blocksWhenCompleted = hostBlocks;
    });
    session->sendCommand(command("Read"));
    QVERIFY(completed.isEmpty());
    QCOMPARE(session->exchangeStage(), ExchangeTracker::Stage::AwaitingData);
    pass->runUntilIdle(clock->nowMs() + 5000);
    QCOMPARE(hostBlocks, 6);
    QCOMPARE(completed.size(), 1);
    QCOMPARE(blocksWhenCompleted, 6); // once the unit's EOT was answered, not at its data frame
    QCOMPARE(outcomeName(completed.first().outcome), u"ok"_s);
    QVERIFY(completed.first().announced);
    QCOMPARE(completed.first().command.outcome, ExchangeResult::Outcome::Ok);
    QCOMPARE(completed.first().dataFrame.dataFrame, frame);
    QCOMPARE(completed.first().dataFrame.frame.code, QByteArray("DR"));
    QCOMPARE(session->exchangeStage(), ExchangeTracker::Stage::Idle);
}

void TestPortSession::liveMonitorAndTraceShownAgainAlike_data()
{
    QTest::addColumn<bool>("explain");
    QTest::addColumn<bool>("timestamps");
    QTest::newRow("view options off") << false << false;
    QTest::newRow("Explain") << true << false;
    QTest::newRow("Explain and Timestamps") << true << true;
}

// Every road of the handshake, with its verdicts: the live monitor and the
// trace shown again from the kept records (as --show-trace shows a file)
// read the same, line by line, failed lines marked alike.
void TestPortSession::liveMonitorAndTraceShownAgainAlike()
{
    QFETCH(bool, explain);
    QFETCH(bool, timestamps);
    MonitorViewOptions options;
    options.explain = explain;
    options.timestamps = timestamps;
    session->monitorLog().setViewOptions(options);
    session->setTraceKept(true);
    openPort();

    const QByteArray NAK(1, ControlCharacter::NAK);
    const QByteArray EOT(1, ControlCharacter::EOT);
    const QByteArray frame = MakeSendData("DR;12?", session->settings());
    QByteArray badFrame = frame;
    badFrame[badFrame.size() - 1] = char(badFrame.at(badFrame.size() - 1) ^ 0x01);
    // A command that passes; one refused with NAK to every attempt; one that
    // gets no answer; a Read whose data frame fails its check once.
    unit->answer(QByteArrayList{ACK, ACK, ACK});
    session->sendCommand(command("Reset"));
    unit->answer(QByteArrayList{NAK, NAK, NAK});
    session->sendCommand(command("Reset"));
    unit->answer(QByteArrayList{QByteArray()});
    session->sendCommand(command("Status Check"));
    unit->answer(ScriptedUnit::says(ACK));
    unit->answer(ScriptedUnit::says(ACK));
    unit->answer(ScriptedUnit::says(ACK + ENQ));
    unit->answer(ScriptedUnit::says(badFrame, 50)); // to the ACK that takes the data up
    unit->answer(ScriptedUnit::says(frame, 50));    // to the NAK
    unit->answer(ScriptedUnit::says(EOT, 50));      // to the ACK of the frame
    session->sendCommand(command("Read"));
    pass->runUntilIdle(clock->nowMs() + 5000);
    // The unit's own ENQ while nothing runs, then a loss.
    unit->sendAt(clock->nowMs() + 100, ScriptedUnit::says(ENQ, 0));
    pass->runUntilIdle(clock->nowMs() + 1000);
    line->loseDevice({u"/dev/ttyX"_s, u"the device hung up"_s});
    pass->runUntilIdle(clock->nowMs() + 1000);

    MemoryPane shownAgain;
    MonitorLog viewer(shownAgain);
    viewer.setViewOptions(options);
    for (const TraceRecord &record : session->trace().records())
        viewer.showTraceRecord(record);
    QVERIFY(pane->lines().size() > 20);
    QCOMPARE(shownAgain.lines(), pane->lines());
    QVERIFY(!pane->failedLines.isEmpty());
    QCOMPARE(shownAgain.failedLines, pane->failedLines);
}

void TestPortSession::recordsOnlyWhileTaken()
{
    openPort();
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    QList<LineEvent::Kind> events;
    connect(session.get(), &PortSession::lineEvent, this, [&](const LineEvent &event) { events << event.kind; });

    // Nothing takes the records: none is kept, the events still come.
    session->sendCommand(command("Reset"));
    QVERIFY(!events.isEmpty());
    QCOMPARE(session->trace().size(), 0);

    // A receiver gets each record before the event goes on.
    QList<TraceRecord> records;
    const QMetaObject::Connection taken =
        connect(session.get(), &PortSession::recordMade, this, [&](const TraceRecord &record) {
            records << record;
            events << LineEvent::Kind::Verdict; // a marker: the record's place among the events
        });
    events.clear();
    session->sendCommand(command("Reset"));
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.first().direction, TraceRecord::Direction::Sent);
    QCOMPARE(records.first().bytes, ENQ);
    QCOMPARE(events.mid(0, 2), (QList<LineEvent::Kind>{LineEvent::Kind::Verdict, LineEvent::Kind::Sent}));
    QCOMPARE(session->trace().size(), 0);
    disconnect(taken);

    // The kept trace has each of them.
    session->setTraceKept(true);
    records.clear();
    session->sendCommand(command("Reset"));
    QVERIFY(session->trace().size() > 0);
    QCOMPARE(session->trace().records().first().bytes, ENQ);
}

void TestPortSession::countersFromZeroAtEachOpening()
{
    int changes = 0;
    connect(session.get(), &PortSession::countersChanged, this, [&] { ++changes; });
    openPort();
    QCOMPARE(changes, 1);
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    session->sendCommand(command("Reset"));
    QCOMPARE(session->counters().attempts, qint64(1));
    QVERIFY(session->counters().blocksSent > 0);
    QVERIFY(changes > 1);

    session->closePort(u"Port closed"_s);
    QCOMPARE(session->counters().attempts, qint64(1)); // closing keeps them to be read
    openPort();
    QCOMPARE(session->counters().attempts, qint64(0));
    QCOMPARE(session->counters().blocksSent, qint64(0));
}

void TestPortSession::traceFileFailureReportedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TraceFileWriter writer;
    QVERIFY(writer.open(dir.filePath(u"trace.jsonl"_s)));
    writer.close(); // every write fails from now on
    session->setTraceWriter(&writer);
    openPort();
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    session->sendCommand(command("Reset"));
    session->sendCommand(command("Reset"));
    QCOMPARE(reporter->boxes.size(), 1);
    QVERIFY(reporter->boxes.first().critical);
    // The session went on: both exchanges ran.
    QCOMPARE(session->counters().attempts, qint64(2));
}


void TestPortSession::deviceLossShownOnce_data()
{
    QTest::addColumn<bool>("underCommand");
    QTest::newRow("while idle") << false;
    QTest::newRow("while a command awaits its answer") << true;
}

// The loss travels as one value from the control: one box and one message
// line with its words, one record of it, one portLost, and the exchange it
// cut short ends with it.
void TestPortSession::deviceLossShownOnce()
{
    QFETCH(bool, underCommand);
    openPort();
    QSignalSpy lost(session.get(), &PortSession::portLost);
    QList<TraceRecord> records;
    connect(session.get(), &PortSession::recordMade, this, [&](const TraceRecord &record) { records << record; });
    QList<CompletedExchange> completed;
    connect(session.get(), &PortSession::exchangeCompleted, this,
            [&](const CompletedExchange &exchange) { completed << exchange; });
    lines->messageLines.clear();

    const PortLoss loss{u"/dev/ttyX"_s, u"the device hung up"_s};
    pass->at(clock->nowMs() + 300, [&] { line->loseDevice(loss); });
    if (underCommand)
        session->sendCommand(command("Status Check")); // the unit never answers its ENQ
    pass->runUntilIdle(clock->nowMs() + 5000);

    const QString shown = u"Lost /dev/ttyX: the device hung up"_s;
    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].text, shown);
    QVERIFY(reporter->boxes[0].critical);
    QCOMPARE(lines->messageLines.count(shown), 1);
    QCOMPARE(lost.size(), 1);
    const PortLoss told = lost.at(0).at(0).value<PortLoss>();
    QCOMPARE(told.device, loss.device);
    QCOMPARE(told.cause, loss.cause);

    QList<TraceRecord> lossRecords;
    for (const TraceRecord &record : records) {
        if (record.verdict == TraceRecord::VerdictKind::PortLost)
            lossRecords << record;
    }
    QCOMPARE(lossRecords.size(), 1);
    QCOMPARE(lossRecords[0].line, "Port lost: /dev/ttyX: the device hung up");
    QCOMPARE(lossRecords[0].outcome, "lost");

    QCOMPARE(completed.size(), underCommand ? 1 : 0);
    if (underCommand) {
        QCOMPARE(completed[0].outcome, OutcomeKind::Lost);
        QCOMPARE(completed[0].note, shown);
    }
}

// Two sessions on one thread: each failure box goes to the boxes of the
// session that met it, and to no other.
void TestPortSession::boxesGoToTheSessionThatRaisedThem()
{
    RecordingBoxes otherBoxes;
    FakeSerialControl otherLine;
    MemoryPane otherPane;
    RecordingWindowLines otherLines;
    PortSession other(otherLine, otherPane, otherLines, otherBoxes, clock.get(), pass.get());

    line->failing = {u"setPortOpen"_s};
    line->failureDescription = u"Cannot open /dev/one: Permission denied"_s;
    QCOMPARE(session->openPort(), line->failureDescription);
    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].text, line->failureDescription);
    QCOMPARE(lines->messageLine(), u"Comm port setting error : Cannot open /dev/one: Permission denied"_s);
    QVERIFY(otherBoxes.boxes.isEmpty());
    QVERIFY(otherLines.messageLines.isEmpty());

    otherLine.failing = {u"setPortOpen"_s};
    otherLine.failureDescription = u"Cannot open /dev/two: Permission denied"_s;
    QCOMPARE(other.openPort(), otherLine.failureDescription);
    QCOMPARE(otherBoxes.boxes.size(), 1);
    QCOMPARE(otherBoxes.boxes[0].text, otherLine.failureDescription);
    QCOMPARE(reporter->boxes.size(), 1);
}

void TestPortSession::closeWhileABlockIsGathered_data()
{
    QTest::addColumn<bool>("underCommand");
    QTest::addColumn<QByteArray>("waitingAtClose"); // came but not yet taken when the port closes
    QTest::addColumn<QByteArray>("block");

    QTest::newRow("a block of the unit's own") << false << QByteArray() << QByteArray("01");
    QTest::newRow("the answer to a command") << true << QByteArray() << QByteArray("01");
    QTest::newRow("characters waiting at the close") << false << QByteArray("2") << QByteArray("012");
}

// The port closes while the engine waits for the quiet that ends a block: the
// characters that came before the close are its block, shown and recorded
// once, before the port shows closed and before the aborted exchange's verdict.
void TestPortSession::closeWhileABlockIsGathered()
{
    QFETCH(bool, underCommand);
    QFETCH(QByteArray, waitingAtClose);
    QFETCH(QByteArray, block);
    openPort();
    QList<TraceRecord> records;
    QList<QString> statusAtRecord; // the port's status line as each record was made
    connect(session.get(), &PortSession::recordMade, this, [&](const TraceRecord &record) {
        records << record;
        statusAtRecord << lines->commStatus;
    });
    const QString openStatus = lines->commStatus;

    // Two pieces CharWait apart at most, and the close between the second
    // piece and the end of the quiet after it.
    const ScriptedUnit::Answer pieces{{ScriptedUnit::ReactionMs, "0"}, {2, "1"}};
    const qint64 startMs = clock->nowMs() + (underCommand ? 0 : 10);
    if (underCommand)
        unit->answer({pieces});
    else
        unit->sendAt(startMs, pieces);
    bool closed = false;
    pass->at(startMs + ScriptedUnit::ReactionMs + 3, [&] {
        if (!waitingAtClose.isEmpty())
            line->deliver(waitingAtClose, false);
        session->closePort(u"Port closed"_s);
        closed = true;
    });
    if (underCommand)
        session->sendCommand(command("Status Check"));
    pass->runUntilIdle(clock->nowMs() + 5000);
    QVERIFY2(closed, "the close never came");
    QVERIFY(!line->PortOpen());

    QList<TraceRecord> received;
    qsizetype receivedAt = -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].direction == TraceRecord::Direction::Received) {
            received << records[i];
            receivedAt = i;
        }
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].bytes, block);
    QCOMPARE(statusAtRecord[receivedAt], openStatus);
    QCOMPARE(lines->commStatus, u"Comm port status : closed"_s);
    // The monitor shows it once, as the trace has it.
    QCOMPARE(pane->text().count("RD:"), 1);
    if (underCommand) {
        // The exchange's verdict, the port closed, follows its block.
        QCOMPARE(records.size(), receivedAt + 2);
        QCOMPARE(records.last().direction, TraceRecord::Direction::Verdict);
        QVERIFY(records.last().note.contains("Port closed"));
    } else {
        QCOMPARE(records.size(), receivedAt + 1);
    }
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestPortSession)
#include "tst_portsession.moc"
