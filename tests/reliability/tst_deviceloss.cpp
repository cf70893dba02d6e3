// The line goes away in every phase of an exchange: while the tool waits for
// the answer to ENQ, to the frame and to EOT, while it gathers a data frame,
// while it waits for a repeat after NAK, and while it is idle. The unit hangs
// up at that moment, as when a cable is pulled. In every phase: no crash, one
// report, the port shown closed, the exchange ends as its own outcome says,
// and once the line is back the port opens again and the next command goes
// through.

#include "core/messagetexts.h"
#include "link/commport.h"
#include "core/protocolsettings.h"
#include "tests/support/recordingboxes.h"
#include "tests/reliability/toolrig.h"

#include "tests/support/exchangesettle.h"
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(QList<Fault>)

using namespace Qt::StringLiterals;

namespace {

// Far beyond what a loaded machine needs for an exchange of a few blocks.
// The loss of the line is noticed at once, and the exchange under way ends
// with it: room for a loaded machine.
constexpr int NoticedMs = 3000;
// While the data frame is gathered, the quiet time that ends it is made this
// long, so that the hang-up surely lands inside the gathering.
constexpr qint16 WideCharWaitMs = 3000;

const char Command[] = "Status Check";

Fault fault(FaultPlace place, FaultKind kind)
{
    Fault f;
    f.place = place;
    f.kind = kind;
    return f;
}

const QString Gathering = u"(gathering)"_s;

} // namespace

class TestDeviceLoss : public QObject {
    Q_OBJECT

private slots:
    // After the first failed row the rest are skipped: each would only wait out its time.
    void init()
    {
        if (m_rowFailed)
            QSKIP("an earlier row failed");
    }
    void cleanup() { m_rowFailed = m_rowFailed || QTest::currentTestFailed(); }

    void lossInPhase_data();
    void lossInPhase();

private:
    bool m_rowFailed = false;
};

void TestDeviceLoss::lossInPhase_data()
{
    QTest::addColumn<bool>("command");
    QTest::addColumn<QList<Fault>>("faults");      // hold the exchange in the phase
    QTest::addColumn<QString>("hangUpAfter");      // the monitor line after which the line goes
    QTest::addColumn<QStringList>("monitor");      // the start of it, for the phase of gathering
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");          // the last message line, or its start

    using P = FaultPlace;
    using K = FaultKind;
    const QStringList command{u"SD:ENQ"_s, u"RD:ACK"_s, u"SD:frame AP"_s, u"RD:ACK"_s, u"SD:EOT"_s};
    const QStringList announced = command + QStringList{u"RD:ACK ENQ"_s, u"SD:ACK"_s};
    // The exchange that the loss ended has the loss as its outcome ("Lost
    // DEVICE: the device hung up"), and the monitor a note of it.
    const QString lost = u"Lost "_s;
    const QString lostOutcome = u"Status : Communication error.  Lost "_s;
    const QString loss = u"Lost "_s;
    const QStringList note{u"Port lost"_s};

    QTest::newRow("waiting for the answer to ENQ")
        << true << QList<Fault>{fault(P::Enq, K::NoAnswer)} << u"SD:ENQ"_s << command.mid(0, 1) + note << lost
        << lostOutcome;
    QTest::newRow("waiting for the answer to the frame")
        << true << QList<Fault>{fault(P::Frame, K::NoAnswer)} << u"SD:frame AP"_s << command.mid(0, 3) + note
        << lost << lostOutcome;
    QTest::newRow("waiting for the answer to EOT")
        << true << QList<Fault>{fault(P::Eot, K::NoAnswer)} << u"SD:EOT"_s << command + note << lost << lostOutcome;
    // Gathered as far as it came; the loss came during the gathering (its note
    // first), so the block gets no reaction, and the command's outcome stands.
    QTest::newRow("gathering a data frame")
        << true << QList<Fault>{} << Gathering << announced + note << u"Command and response OK"_s << loss;
    QTest::newRow("waiting for a repeat after NAK")
        << true << QList<Fault>{fault(P::DataFrame, K::BadBcc), fault(P::DataFrame, K::NoAnswer)} << u"SD:NAK"_s
        << announced + QStringList{u"RD:frame DA"_s, u"   <BCC Error>"_s, u"SD:NAK"_s} + note << lost
        << lostOutcome;
    QTest::newRow("idle") << false << QList<Fault>{} << QString() << note << QString() << loss;
}

void TestDeviceLoss::lossInPhase()
{
    QFETCH(bool, command);
    QFETCH(QList<Fault>, faults);
    QFETCH(QString, hangUpAfter);
    QFETCH(QStringList, monitor);
    QFETCH(QString, status);
    QFETCH(QString, message);

    RecordingBoxes reporter;
    ToolRig rig(reporter);
    QString error;
    QVERIFY2(rig.start(&error), qPrintable(error));
    for (const Fault &f : faults)
        QVERIFY2(rig.unit.armFault(f, &error), qPrintable(error));

    // The unit's hangUp() waits for the unit, which may still be sending; it
    // runs on a thread of its own so that the tool goes on meanwhile.
    std::vector<std::thread> hangUps;
    auto joinHangUps = qScopeGuard([&hangUps] {
        for (std::thread &t : hangUps) {
            if (t.joinable())
                t.join();
        }
    });
    bool hungUp = false;
    auto hangUp = [&] {
        if (hungUp)
            return;
        hungUp = true;
        hangUps.emplace_back([&rig] { rig.unit.hangUp(); });
    };

    QTimer watch; // runs inside the engine's waits
    if (hangUpAfter == Gathering) {
        // The data frame's receive event: it follows the tool's ACK to ACK ENQ.
        rig.onReceive = [&] {
            const QStringList shown = rig.monitorTokens();
            if (!shown.isEmpty() && shown.back() == u"SD:ACK"_s) {
                rig.engine->state.CharWait = WideCharWaitMs;
                hangUp();
            }
        };
    } else if (!hangUpAfter.isEmpty()) {
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QStringList shown = rig.monitorTokens();
            if (!shown.isEmpty() && shown.back() == hangUpAfter)
                hangUp();
        });
        watch.start();
    } else {
        hangUp();
    }

    if (command)
        rig.engine->SendProcess(rig.frameFor(Command));

    QTRY_VERIFY_WITH_TIMEOUT(!rig.MSComm1->PortOpen(), NoticedMs);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.engine->isBusy(), NoticedMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.window.messageLine().startsWith(message), NoticedMs);
    watch.stop();
    for (std::thread &t : hangUps)
        t.join();
    QTest::qWait(300); // nothing more comes: well past CharWait

    // The exchange ended as its own outcome says, and nothing went out after the loss.
    const QStringList shown = rig.monitorTokens();
    if (hangUpAfter == Gathering) {
        QCOMPARE(shown.mid(0, monitor.size()), monitor);
        QCOMPARE(shown.size(), monitor.size() + 1);
        QVERIFY2(shown.back().startsWith(u"RD:"_s), qPrintable(shown.back()));
    } else {
        QCOMPARE(shown, monitor);
    }
    if (command && status == u"Lost "_s)
        QVERIFY2(MessageTexts::statusText(rig.engine->state.StatusText).startsWith(status + rig.unit.devicePath()),
                 qPrintable(MessageTexts::statusText(rig.engine->state.StatusText)));
    else if (command)
        QCOMPARE(MessageTexts::statusText(rig.engine->state.StatusText), status);
    QVERIFY(!rig.engine->state.Sending);
    QVERIFY2(rig.window.messageLine().startsWith(message), qPrintable(rig.window.messageLine()));
    QCOMPARE(rig.gatheringAtLoss, hangUpAfter == Gathering);

    // One report, and the port shown closed.
    QCOMPARE(reporter.boxes.size(), 1);
    QVERIFY(reporter.boxes.front().critical);
    QVERIFY2(reporter.boxes.front().text.startsWith(u"Lost "_s + rig.unit.devicePath()),
             qPrintable(reporter.boxes.front().text));
    QCOMPARE(rig.window.messageLines.count(reporter.boxes.front().text), 1);
    QCOMPARE(rig.window.commStatus, u"Comm port status : closed"_s);
    QVERIFY(rig.window.portOpenEnabled);
    QVERIFY(!rig.window.portCloseEnabled);

    // The line comes back: the port opens again and the next command goes through.
    rig.onReceive = nullptr;
    rig.engine->state.CharWait = DefaultCharWait;
    rig.unit.clearFaults();
    QVERIFY2(rig.unit.reconnect(&error), qPrintable(error));
    ShowPortFailure(CommOpen(*rig.MSComm1, rig.window, rig.settings), rig.window, rig.boxes);
    QVERIFY(rig.MSComm1->PortOpen());
    QCOMPARE(rig.window.commStatus, u"Comm port status : opened\r\nComm 1 : 9600,e,7,1"_s);
    QCOMPARE(rig.window.messageLine(), u"Comm port open complete"_s);
    QVERIFY(!rig.window.portOpenEnabled);
    QVERIFY(rig.window.portCloseEnabled);

    rig.clearRecords();
    ExchangeSettle settle(*rig.engine);
    rig.engine->SendProcess(rig.frameFor(Command));
    const QStringList road{u"SD:ENQ"_s, u"RD:ACK"_s,     u"SD:frame AP"_s, u"RD:ACK"_s, u"SD:EOT"_s, u"RD:ACK ENQ"_s,
                           u"SD:ACK"_s, u"RD:frame DA"_s, u"SD:ACK"_s,      u"RD:EOT"_s, u"SD:ACK"_s};
    settle.waitFor([&] { return rig.monitorTokens() == road; });
    QCOMPARE(rig.monitorTokens(), road);
    QCOMPARE(rig.window.messageLine(), u"Status : Unit status response"_s);
    QCOMPARE(reporter.boxes.size(), 1);
}

QTEST_GUILESS_MAIN(TestDeviceLoss)
#include "tst_deviceloss.moc"
