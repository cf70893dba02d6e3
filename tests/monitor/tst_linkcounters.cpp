// The link counters: sequences of line events and what they count.

#include "monitor/linkcounters.h"

#include <QtTest>

namespace {

using Kind = LineEvent::Kind;
using Phase = LineEvent::Phase;
using Outcome = LineEvent::Outcome;

// The attempt number is not set, so the attempts expected below can only come from the bytes, the
// direction and the phase.
LineEvent block(Kind kind, Phase phase, const char *hexBytes)
{
    LineEvent event;
    event.kind = kind;
    event.phase = phase;
    event.bytes = QByteArray::fromHex(hexBytes);
    return event;
}

LineEvent verdict(Outcome outcome)
{
    LineEvent event;
    event.kind = Kind::Verdict;
    event.outcome = outcome;
    return event;
}

} // namespace

class TestLinkCounters : public QObject {
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void resetAndSummary();
};

void TestLinkCounters::counts_data()
{
    // The eleven figures are compared by position. A counter added or moved must change here, in
    // the rows and in the list built in counts() alike.
    QTest::addColumn<QList<LineEvent>>("events");
    // blocks/bytes sent, blocks/bytes received, attempts, NAK in/out, CAN in/out, BCC errors, timeouts
    QTest::addColumn<QList<qint64>>("expected");

    const Phase C = Phase::Command;
    const Phase K = Phase::DataCheck;
    const Phase I = Phase::Idle;
    // Bytes sent: 1 for the ENQ, 6 for the frame and 1 for the EOT make 8. Only the ENQ counts as
    // an attempt, not each block sent.
    QTest::newRow("a command, ACK to each block")
        << QList<LineEvent>{block(Kind::Sent, C, "05"), block(Kind::Received, C, "06"),
                            block(Kind::Sent, C, "024352430351"), block(Kind::Received, C, "06"),
                            block(Kind::Sent, C, "04"), block(Kind::Received, C, "06")}
        << QList<qint64>{3, 8, 3, 3, 1, 0, 0, 0, 0, 0, 0};
    // The NoAnswer verdict gives the one timeout; the Finished verdict after it must count
    // nothing.
    QTest::newRow("NAK, then a second attempt without answer")
        << QList<LineEvent>{block(Kind::Sent, C, "05"), block(Kind::Received, C, "15"), block(Kind::Sent, C, "05"),
                            verdict(Outcome::NoAnswer), verdict(Outcome::Finished)}
        << QList<qint64>{2, 2, 1, 1, 2, 1, 0, 0, 0, 0, 1};
    // A CR behind the control character adds to the bytes (4 in 2 blocks) but must not hide the
    // NAK or the CAN.
    QTest::newRow("NAK CR and CAN CR from the unit")
        << QList<LineEvent>{block(Kind::Sent, C, "05"), block(Kind::Received, C, "150d"),
                            block(Kind::Sent, C, "05"), block(Kind::Received, C, "180d")}
        << QList<qint64>{2, 2, 2, 4, 2, 1, 0, 1, 0, 0, 0};
    // Received are the ENQ and three frames of 5 bytes, 16 in all. Each bad frame appears as a
    // block and as a verdict but counts once, so there are 3 BCC errors and not 6.
    QTest::newRow("bad frames: NAK, NAK, CAN")
        << QList<LineEvent>{block(Kind::Received, I, "05"), block(Kind::Sent, I, "06"),
                            block(Kind::Received, I, "02445203FF"), verdict(Outcome::BccError),
                            block(Kind::Sent, K, "15"), block(Kind::Received, K, "02445203FF"),
                            verdict(Outcome::BccError), block(Kind::Sent, K, "15"),
                            block(Kind::Received, K, "02445203FF"), verdict(Outcome::BccError),
                            block(Kind::Sent, K, "18")}
        << QList<qint64>{4, 4, 4, 16, 0, 0, 2, 0, 1, 3, 0};
    // The ENQs still count as blocks and bytes; only the attempts depend on the phase.
    QTest::newRow("an ENQ outside a command is no attempt")
        << QList<LineEvent>{block(Kind::Sent, I, "05"), block(Kind::Sent, Phase::DataAck, "05")}
        << QList<qint64>{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void TestLinkCounters::counts()
{
    QFETCH(QList<LineEvent>, events);
    QFETCH(QList<qint64>, expected);

    // New for each row, so that no row starts with the figures of the one before.
    LinkCounters counters;
    for (const LineEvent &event : events)
        counters.count(event, FramingSettings());
    const QList<qint64> got = {counters.blocksSent,   counters.bytesSent, counters.blocksReceived,
                               counters.bytesReceived, counters.attempts, counters.naksReceived,
                               counters.naksSent,      counters.cansReceived, counters.cansSent,
                               counters.bccErrors,     counters.timeouts};
    QCOMPARE(got, expected);
}

// The summary is compared as a whole text, blanks included. The wording does not follow the
// number: it stays "1 blocks".
void TestLinkCounters::resetAndSummary()
{
    LinkCounters counters;
    counters.count(block(Kind::Sent, Phase::Command, "05"), FramingSettings());
    counters.count(block(Kind::Received, Phase::Command, "15"), FramingSettings());
    counters.count(verdict(Outcome::NoAnswer), FramingSettings());
    QCOMPARE(counters.summary(), QStringLiteral("SD 1 blocks 1 B  RD 1 blocks 1 B  attempts 1  NAK in 1 out 0  "
                                                "CAN in 0 out 0  BCC errors 0  timeouts 1"));
    // After the reset the line keeps its layout, with zeros in the places that had a count.
    counters.reset();
    QCOMPARE(counters.summary(), QStringLiteral("SD 0 blocks 0 B  RD 0 blocks 0 B  attempts 0  NAK in 0 out 0  "
                                                "CAN in 0 out 0  BCC errors 0  timeouts 0"));
}

QTEST_GUILESS_MAIN(TestLinkCounters)
#include "tst_linkcounters.moc"
