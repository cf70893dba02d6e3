// Every fault of the simulated unit, in each place where it can strike, over a
// real line: the real serial control on a pty, the engine in real time, the
// unit on its own thread. For each cell the monitor, the unit's record of the
// line, the outcome, the message line and the boxes are what the protocol
// requires; the exchange ends; and the next command goes through.
//
// The command is "Status Check": it has every step of the road (ENQ, frame,
// EOT answered with ACK ENQ, the data frame, the unit's EOT). Split blocks are
// split with a pause well below CharWait (one block) or well above it (two).

#include "core/messagetexts.h"
#include "link/commport.h"
#include "core/protocolsettings.h"
#include "tests/support/recordingboxes.h"
#include "tests/reliability/toolrig.h"

#include "tests/support/exchangesettle.h"
#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(QList<Fault>)

using namespace Qt::StringLiterals;

namespace {

// The loss of the line is noticed at once: room for a loaded machine.
constexpr int NoticedMs = 3000;
constexpr int ShortGapMs = 10;
constexpr int LongGapMs = 400;

const char Command[] = "Status Check";

Fault fault(FaultPlace place, FaultKind kind, int count = 1, int gapMs = 0)
{
    Fault f;
    f.place = place;
    f.kind = kind;
    f.count = count;
    f.gapMs = gapMs;
    return f;
}

QString failed(const QString &outcome)
{
    return QStringLiteral("Status : Communication error.  ") + outcome;
}

const QString Ok = QStringLiteral("Command and response OK");
// A failed check never reads as a success on the message line.
const QString Unexpected = QStringLiteral("Unexpected response");
const QString StatusResponse = QStringLiteral("Unit status response");
const QString Overflow = QStringLiteral("Communication Data Error. Data send overflow.\r\n[NAK] Received");
const QString NakOverflow = QStringLiteral("Communication Data Error\r\nNAK send overflow");
const QString Lost = QStringLiteral("Warning|Lost "); // a loss: the start of the box
const QString Garbage = QStringLiteral("? FE 7F 3A 81 00 C5");

// The whole road of the command, on the monitor and in the unit's record, with
// the unit's answers as it gives them (with or without CR).
struct Road {
    explicit Road(bool cr)
        : ack(cr ? QStringLiteral("ACK CR") : QStringLiteral("ACK")),
          ackEnq(cr ? QStringLiteral("ACK CR ENQ CR") : QStringLiteral("ACK ENQ"))
    {
    }

    // Host: ENQ, frame, EOT; the unit's answers in between.
    QStringList command() const
    {
        return {u"SD:ENQ"_s, u"RD:"_s + ack, u"SD:frame AP"_s, u"RD:"_s + ack, u"SD:EOT"_s};
    }
    QStringList data() const
    {
        return {u"RD:"_s + ackEnq, u"SD:ACK"_s, u"RD:frame DA"_s, u"SD:ACK"_s, u"RD:EOT"_s, u"SD:ACK"_s};
    }
    QStringList monitor() const { return command() + data(); }
    QStringList line() const
    {
        return {u"host ENQ"_s,      u"unit "_s + ack, u"host frame AP"_s, u"unit "_s + ack, u"host EOT"_s,
                u"unit "_s + ackEnq, u"host ACK"_s,    u"unit frame DA"_s, u"host ACK"_s,    u"unit EOT"_s, u"host ACK"_s};
    }

    QString ack;
    QString ackEnq;
};

} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT

private slots:
    // After the first failed cell the rest are skipped: a fault in the tool
    // shows in that cell, and every further one would only wait out its time.
    void init();
    void cleanup();

    void faultCell_data();
    void faultCell();

private:
    bool m_cellFailed = false;
};

void TestFaultMatrix::init()
{
    if (m_cellFailed)
        QSKIP("an earlier cell failed");
}

void TestFaultMatrix::cleanup()
{
    if (QTest::currentTestFailed())
        m_cellFailed = true;
}

void TestFaultMatrix::faultCell_data()
{
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<bool>("crAnswers");
    QTest::addColumn<int>("bccMode");
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("boxes"); // title|text, or the start of it for a loss

    using P = FaultPlace;
    using K = FaultKind;
    const Road road(false);
    const Road crRoad(true);
    const QStringList none;
    const QString hungUp = QStringLiteral("unit (line closed (hang-up fault))");
    // The monitor's note of the loss, and the outcome of the exchange that it ended.
    const QString portLost = QStringLiteral("Port lost");
    const QString lostOutcome = QStringLiteral("Lost ");
    const QStringList lostBox{Lost};

    // The answer to ENQ.
    {
        const QStringList enq{u"SD:ENQ"_s};
        const QStringList hostEnq{u"host ENQ"_s};
        QTest::newRow("ENQ: no answer") << QList<Fault>{fault(P::Enq, K::NoAnswer)} << false << 1 << enq << hostEnq
                                        << u"No response"_s << failed(u"No response"_s) << none;
        QTest::newRow("ENQ: NAK, then the road") << QList<Fault>{fault(P::Enq, K::Nak)} << false << 1
            << enq + QStringList{u"RD:NAK"_s} + road.monitor() << hostEnq + QStringList{u"unit NAK"_s} + road.line()
            << StatusResponse << u"Status : "_s + StatusResponse << none;
        QTest::newRow("ENQ: NAK every time")
            << QList<Fault>{fault(P::Enq, K::Nak, 3)} << false << 1
            << QStringList{u"SD:ENQ"_s, u"RD:NAK"_s, u"SD:ENQ"_s, u"RD:NAK"_s, u"SD:ENQ"_s, u"RD:NAK"_s}
            << QStringList{u"host ENQ"_s, u"unit NAK"_s, u"host ENQ"_s, u"unit NAK"_s, u"host ENQ"_s, u"unit NAK"_s} << Overflow
            << u"Status : "_s + Overflow << QStringList{u"Communication Error|"_s + Overflow};
        QTest::newRow("ENQ: NAK CR, then the road") << QList<Fault>{fault(P::Enq, K::Nak)} << true << 1
            << enq + QStringList{u"RD:NAK CR"_s} + crRoad.monitor() << hostEnq + QStringList{u"unit NAK CR"_s} + crRoad.line()
            << StatusResponse << u"Status : "_s + StatusResponse << none;
        QTest::newRow("ENQ: CAN") << QList<Fault>{fault(P::Enq, K::Can)} << false << 1 << enq + QStringList{u"RD:CAN"_s}
                                  << hostEnq + QStringList{u"unit CAN"_s} << u"[CAN] Received"_s
                                  << failed(u"[CAN] Received"_s) << none;
        QTest::newRow("ENQ: DLE") << QList<Fault>{fault(P::Enq, K::Dle)} << false << 1 << enq + QStringList{u"RD:DLE"_s}
                                  << hostEnq + QStringList{u"unit DLE"_s} << u"[DLE] Received"_s
                                  << failed(u"[DLE] Received"_s) << none;
        QTest::newRow("ENQ: split below CharWait") << QList<Fault>{fault(P::Enq, K::SplitBlock, 1, ShortGapMs)} << true
            << 1 << crRoad.monitor()
            << QStringList{u"host ENQ"_s, u"unit ACK"_s, u"unit CR"_s} + crRoad.line().mid(2) << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        // ACK alone lets the frame go; the late CR and the unit's ACK CR to the
        // frame then come as one answer, which is none the frame may get.
        QTest::newRow("ENQ: split above CharWait") << QList<Fault>{fault(P::Enq, K::SplitBlock, 1, LongGapMs)} << true
            << 1 << QStringList{u"SD:ENQ"_s, u"RD:ACK"_s, u"SD:frame AP"_s, u"RD:? 0D 06 0D"_s}
            << QStringList{u"host ENQ"_s, u"unit ACK"_s, u"unit CR"_s, u"host frame AP"_s, u"unit ACK CR"_s}
            << u"Unexpected response"_s << failed(u"Unexpected response"_s) << none;
        QTest::newRow("ENQ: garbage") << QList<Fault>{fault(P::Enq, K::Garbage)} << false << 1
                                      << enq + QStringList{u"RD:"_s + Garbage} << hostEnq + QStringList{u"unit "_s + Garbage}
                                      << u"Unexpected response"_s << failed(u"Unexpected response"_s) << none;
        QTest::newRow("ENQ: hang-up") << QList<Fault>{fault(P::Enq, K::HangUp)} << false << 1
                                      << enq + QStringList{portLost} << hostEnq + QStringList{hungUp} << lostOutcome
                                      << failed(lostOutcome) << lostBox;
    }

    // The answer to the frame.
    {
        const QStringList frame{u"SD:ENQ"_s, u"RD:ACK"_s, u"SD:frame AP"_s};
        const QStringList hostFrame{u"host ENQ"_s, u"unit ACK"_s, u"host frame AP"_s};
        QTest::newRow("frame: no answer") << QList<Fault>{fault(P::Frame, K::NoAnswer)} << false << 1 << frame
                                          << hostFrame << u"No response"_s << failed(u"No response"_s) << none;
        QTest::newRow("frame: NAK, then the road") << QList<Fault>{fault(P::Frame, K::Nak)} << false << 1
            << frame + QStringList{u"RD:NAK"_s} + road.monitor() << hostFrame + QStringList{u"unit NAK"_s} + road.line()
            << StatusResponse << u"Status : "_s + StatusResponse << none;
        QTest::newRow("frame: NAK every time")
            << QList<Fault>{fault(P::Frame, K::Nak, 3)} << false << 1
            << frame + QStringList{u"RD:NAK"_s} + frame + QStringList{u"RD:NAK"_s} + frame + QStringList{u"RD:NAK"_s}
            << hostFrame + QStringList{u"unit NAK"_s} + hostFrame + QStringList{u"unit NAK"_s} + hostFrame
                   + QStringList{u"unit NAK"_s}
            << Overflow << u"Status : "_s + Overflow << QStringList{u"Communication Error|"_s + Overflow};
        QTest::newRow("frame: CAN") << QList<Fault>{fault(P::Frame, K::Can)} << false << 1
                                    << frame + QStringList{u"RD:CAN"_s} << hostFrame + QStringList{u"unit CAN"_s}
                                    << u"[CAN] Received"_s << failed(u"[CAN] Received"_s) << none;
        QTest::newRow("frame: DLE") << QList<Fault>{fault(P::Frame, K::Dle)} << false << 1
                                    << frame + QStringList{u"RD:DLE"_s} << hostFrame + QStringList{u"unit DLE"_s}
                                    << u"[DLE] Received"_s << failed(u"[DLE] Received"_s) << none;
        QTest::newRow("frame: split below CharWait") << QList<Fault>{fault(P::Frame, K::SplitBlock, 1, ShortGapMs)}
            << true << 1 << crRoad.monitor()
            << crRoad.line().mid(0, 3) + QStringList{u"unit ACK"_s, u"unit CR"_s} + crRoad.line().mid(4) << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        // ACK alone lets EOT go; the late CR runs into the unit's ACK CR ENQ CR,
        // an answer to EOT that counts as done but announces nothing.
        QTest::newRow("frame: split above CharWait") << QList<Fault>{fault(P::Frame, K::SplitBlock, 1, LongGapMs)}
            << true << 1
            << QStringList{u"SD:ENQ"_s, u"RD:ACK CR"_s, u"SD:frame AP"_s, u"RD:ACK"_s, u"SD:EOT"_s, u"RD:? 0D 06 0D 05 0D"_s}
            << QStringList{u"host ENQ"_s, u"unit ACK CR"_s, u"host frame AP"_s, u"unit ACK"_s, u"unit CR"_s, u"host EOT"_s,
                           u"unit ACK CR ENQ CR"_s}
            << Ok << u"Status : "_s + Ok << none;
        QTest::newRow("frame: garbage") << QList<Fault>{fault(P::Frame, K::Garbage)} << false << 1
                                        << frame + QStringList{u"RD:"_s + Garbage}
                                        << hostFrame + QStringList{u"unit "_s + Garbage} << u"Unexpected response"_s
                                        << failed(u"Unexpected response"_s) << none;
        QTest::newRow("frame: hang-up") << QList<Fault>{fault(P::Frame, K::HangUp)} << false << 1
                                        << frame + QStringList{portLost} << hostFrame + QStringList{hungUp} << lostOutcome
                                        << failed(lostOutcome) << lostBox;
    }

    // The answer to EOT.
    {
        const QStringList eot = road.command();
        const QStringList hostEot = road.line().mid(0, 5);
        QTest::newRow("EOT: no answer") << QList<Fault>{fault(P::Eot, K::NoAnswer)} << false << 1 << eot << hostEot
                                        << u"No response"_s << failed(u"No response"_s) << none;
        QTest::newRow("EOT: NAK, then the road") << QList<Fault>{fault(P::Eot, K::Nak)} << false << 1
            << eot + QStringList{u"RD:NAK"_s} + road.monitor() << hostEot + QStringList{u"unit NAK"_s} + road.line()
            << StatusResponse << u"Status : "_s + StatusResponse << none;
        QTest::newRow("EOT: NAK every time")
            << QList<Fault>{fault(P::Eot, K::Nak, 3)} << false << 1
            << eot + QStringList{u"RD:NAK"_s} + eot + QStringList{u"RD:NAK"_s} + eot + QStringList{u"RD:NAK"_s}
            << hostEot + QStringList{u"unit NAK"_s} + hostEot + QStringList{u"unit NAK"_s} + hostEot
                   + QStringList{u"unit NAK"_s}
            << Overflow << u"Status : "_s + Overflow << QStringList{u"Communication Error|"_s + Overflow};
        QTest::newRow("EOT: CAN") << QList<Fault>{fault(P::Eot, K::Can)} << false << 1 << eot + QStringList{u"RD:CAN"_s}
                                  << hostEot + QStringList{u"unit CAN"_s} << u"[CAN] Received"_s
                                  << failed(u"[CAN] Received"_s) << none;
        QTest::newRow("EOT: DLE") << QList<Fault>{fault(P::Eot, K::Dle)} << false << 1 << eot + QStringList{u"RD:DLE"_s}
                                  << hostEot + QStringList{u"unit DLE"_s} << u"[DLE] Received"_s
                                  << failed(u"[DLE] Received"_s) << none;
        QTest::newRow("EOT: split below CharWait") << QList<Fault>{fault(P::Eot, K::SplitBlock, 1, ShortGapMs)}
            << false << 1 << road.monitor() << hostEot + QStringList{u"unit ACK"_s, u"unit ENQ"_s} + road.line().mid(6)
            << StatusResponse << u"Status : "_s + StatusResponse << none;
        // ACK alone ends the command; the late ENQ then announces the data on
        // the unit's own road, which the tool follows.
        QTest::newRow("EOT: split above CharWait") << QList<Fault>{fault(P::Eot, K::SplitBlock, 1, LongGapMs)}
            << false << 1
            << eot + QStringList{u"RD:ACK"_s, u"RD:ENQ"_s, u"SD:ACK"_s, u"RD:frame DA"_s, u"SD:ACK"_s, u"RD:EOT"_s, u"SD:ACK"_s}
            << hostEot + QStringList{u"unit ACK"_s, u"unit ENQ"_s} + road.line().mid(6) << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        // Any answer to EOT but NAK ends the attempts, and any first character
        // but NAK, CAN, DLE counts as done.
        QTest::newRow("EOT: garbage") << QList<Fault>{fault(P::Eot, K::Garbage)} << false << 1
                                      << eot + QStringList{u"RD:"_s + Garbage} << hostEot + QStringList{u"unit "_s + Garbage}
                                      << Ok << u"Status : "_s + Ok << none;
        QTest::newRow("EOT: hang-up") << QList<Fault>{fault(P::Eot, K::HangUp)} << false << 1
                                      << eot + QStringList{portLost} << hostEot + QStringList{hungUp} << lostOutcome
                                      << failed(lostOutcome) << lostBox;
    }

    // The data frame and its repeats.
    {
        const QStringList announced = road.command() + QStringList{u"RD:ACK ENQ"_s, u"SD:ACK"_s};
        const QStringList hostAnnounced = road.line().mid(0, 7);
        const QStringList closing{u"SD:ACK"_s, u"RD:EOT"_s, u"SD:ACK"_s};
        const QStringList hostClosing{u"host ACK"_s, u"unit EOT"_s, u"host ACK"_s};
        const QStringList bad{u"RD:frame DA"_s, u"   <BCC Error>"_s, u"SD:NAK"_s};
        const QStringList hostBad{u"unit frame DA"_s, u"host NAK"_s};

        QTest::newRow("data: no frame") << QList<Fault>{fault(P::DataFrame, K::NoAnswer)} << false << 1 << announced
                                        << hostAnnounced << Ok << u"Status : "_s + Ok << none;
        QTest::newRow("data: NAK instead") << QList<Fault>{fault(P::DataFrame, K::Nak)} << false << 1
                                           << announced + QStringList{u"RD:NAK"_s}
                                           << hostAnnounced + QStringList{u"unit NAK"_s} << Ok << u"Status : "_s + Ok << none;
        QTest::newRow("data: CAN instead") << QList<Fault>{fault(P::DataFrame, K::Can)} << false << 1
                                           << announced + QStringList{u"RD:CAN"_s}
                                           << hostAnnounced + QStringList{u"unit CAN"_s} << Ok << u"Status : "_s + Ok << none;
        // Not a frame: checked, refused, nothing sent.
        QTest::newRow("data: DLE instead") << QList<Fault>{fault(P::DataFrame, K::Dle)} << false << 1
                                           << announced + QStringList{u"RD:DLE"_s}
                                           << hostAnnounced + QStringList{u"unit DLE"_s} << Unexpected << failed(Unexpected) << none;
        QTest::newRow("data: bad BCC once") << QList<Fault>{fault(P::DataFrame, K::BadBcc)} << false << 1
            << announced + bad + QStringList{u"RD:frame DA"_s} + closing
            << hostAnnounced + hostBad + QStringList{u"unit frame DA"_s} + hostClosing << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        QTest::newRow("data: bad BCC twice") << QList<Fault>{fault(P::DataFrame, K::BadBcc, 2)} << false << 1
            << announced + bad + bad + QStringList{u"RD:frame DA"_s} + closing
            << hostAnnounced + hostBad + hostBad + QStringList{u"unit frame DA"_s} + hostClosing << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        QTest::newRow("data: bad BCC three times") << QList<Fault>{fault(P::DataFrame, K::BadBcc, 3)} << false << 1
            << announced + bad + bad + QStringList{u"RD:frame DA"_s, u"   <BCC Error>"_s, u"SD:CAN"_s}
            << hostAnnounced + hostBad + hostBad + QStringList{u"unit frame DA"_s, u"host CAN"_s} << NakOverflow
            << failed(NakOverflow) << none;
        QTest::newRow("data: split below CharWait")
            << QList<Fault>{fault(P::DataFrame, K::SplitBlock, 1, ShortGapMs)} << false << 1 << road.monitor()
            << hostAnnounced + QStringList{u"unit frame DA start"_s, u"unit frame end"_s} + road.line().mid(8)
            << StatusResponse << u"Status : "_s + StatusResponse << none;
        // The first half fails its check and is refused with NAK; the second
        // half and the unit's repeat then come as one block without STX.
        QTest::newRow("data: split above CharWait")
            << QList<Fault>{fault(P::DataFrame, K::SplitBlock, 1, LongGapMs)} << false << 1
            << announced + QStringList{u"RD:frame DA start"_s, u"   <BCC Error>"_s, u"SD:NAK"_s, u"RD:frame end"_s}
            << hostAnnounced + QStringList{u"unit frame DA start"_s, u"unit frame end"_s, u"host NAK"_s, u"unit frame DA"_s}
            << Unexpected << failed(Unexpected) << none;
        QTest::newRow("data: small hex digits")
            << QList<Fault>{fault(P::DataFrame, K::LowerHex)} << false << 2
            << announced + bad + QStringList{u"RD:frame DA"_s} + closing
            << hostAnnounced + hostBad + QStringList{u"unit frame DA"_s} + hostClosing << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        QTest::newRow("data: no final CR")
            << QList<Fault>{fault(P::DataFrame, K::NoFinalCr)} << false << 2
            << announced + bad + QStringList{u"RD:frame DA"_s} + closing
            << hostAnnounced + hostBad + QStringList{u"unit frame DA"_s} + hostClosing << StatusResponse
            << u"Status : "_s + StatusResponse << none;
        QTest::newRow("data: garbage") << QList<Fault>{fault(P::DataFrame, K::Garbage)} << false << 1
                                       << announced + QStringList{u"RD:"_s + Garbage}
                                       << hostAnnounced + QStringList{u"unit "_s + Garbage} << Unexpected << failed(Unexpected) << none;
        QTest::newRow("data: hang-up") << QList<Fault>{fault(P::DataFrame, K::HangUp)} << false << 1
                                       << announced + QStringList{portLost} << hostAnnounced + QStringList{hungUp} << Ok
                                       << u"Lost "_s << lostBox;
    }
}

void TestFaultMatrix::faultCell()
{
    QFETCH(QList<Fault>, faults);
    QFETCH(bool, crAnswers);
    QFETCH(int, bccMode);
    QFETCH(QStringList, monitor);
    QFETCH(QStringList, line);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QStringList, boxes);

    RecordingBoxes reporter;
    UnitConfig config;
    config.crAnswers = crAnswers;
    config.bccMode = quint8(bccMode);
    ToolRig rig(reporter, config);
    rig.settings.BCCMode = quint8(bccMode);
    QString error;
    QVERIFY2(rig.start(&error), qPrintable(error));
    for (const Fault &f : faults)
        QVERIFY2(rig.unit.armFault(f, &error), qPrintable(error));

    ExchangeSettle settle(*rig.engine);
    rig.engine->SendProcess(rig.frameFor(Command));

    // The exchange ends: the command returned, and what follows of it settles.
    settle.waitFor([&] { return rig.monitorTokens() == monitor && rig.lineTokens() == line && !rig.engine->isBusy(); });
    QCOMPARE(rig.monitorTokens(), monitor);
    QCOMPARE(rig.lineTokens(), line);
    QVERIFY(!rig.engine->isBusy());
    QTest::qWait(300); // nothing more comes: well past CharWait
    QCOMPARE(rig.monitorTokens(), monitor);
    const bool lost = !boxes.isEmpty() && boxes.front() == Lost;
    // A loss that ended the exchange is its outcome, with the device and the cause.
    if (status == QLatin1String("Lost "))
        QVERIFY2(MessageTexts::statusText(rig.engine->state.StatusText).startsWith(status), qPrintable(MessageTexts::statusText(rig.engine->state.StatusText)));
    else
        QCOMPARE(MessageTexts::statusText(rig.engine->state.StatusText), status);
    QVERIFY(!rig.engine->state.Sending);

    if (lost) {
        // The loss shows in the message line when it is noticed; a wait that it
        // cut short then reports its own outcome after it.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.MSComm1->PortOpen(), NoticedMs);
        const QString lossLine = QStringLiteral("Lost ");
        QVERIFY(std::any_of(rig.window.messageLines.cbegin(), rig.window.messageLines.cend(),
                            [&](const QString &shown) { return shown.startsWith(lossLine); }));
        QVERIFY2(rig.window.messageLine().startsWith(message), qPrintable(rig.window.messageLine()));
        QCOMPARE(rig.window.commStatus, QStringLiteral("Comm port status : closed"));
        // One report: the loss, in the failure box.
        QCOMPARE(reporter.boxes.size(), 1);
        QVERIFY(reporter.boxes.front().critical);
        QCOMPARE(reporter.boxes.front().title, u"Warning"_s);
        QVERIFY2(reporter.boxes.front().text.startsWith(u"Lost "_s), qPrintable(reporter.boxes.front().text));
    } else {
        QCOMPARE(rig.window.messageLine(), message);
        QStringList shown;
        for (const RecordingBoxes::Box &box : reporter.boxes)
            shown << box.title + QLatin1Char('|') + box.text;
        QCOMPARE(shown, boxes);
        QVERIFY(rig.MSComm1->PortOpen());
    }

    // The next command goes through, on a line brought back if it was lost.
    rig.unit.clearFaults();
    if (lost) {
        QVERIFY2(rig.unit.reconnect(&error), qPrintable(error));
        ShowPortFailure(CommOpen(*rig.MSComm1, rig.window, rig.settings), rig.window, rig.boxes);
        QVERIFY(rig.MSComm1->PortOpen());
    }
    rig.clearRecords();
    reporter.boxes.clear();
    ExchangeSettle next(*rig.engine);
    rig.engine->SendProcess(rig.frameFor(Command));
    const Road road(crAnswers);
    next.waitFor([&] {
        return rig.monitorTokens() == road.monitor() && rig.window.messageLine() == u"Status : "_s + StatusResponse;
    });
    QCOMPARE(rig.monitorTokens(), road.monitor());
    QCOMPARE(rig.window.messageLine(), u"Status : "_s + StatusResponse);
    QVERIFY(reporter.boxes.isEmpty());
}

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
