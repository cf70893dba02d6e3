// The soak's judge: what the tool must have done, from a transcript. If it
// is wrong, the soak counts faults that are none or misses real ones.

#include "core/controlcharacters.h"
#include "bench/soakoracle.h"

#include <QTest>

namespace {

constexpr qint64 characterNs = 1041666; // 9600 baud, 10 bits a character

const QByteArray ENQ(1, ControlCharacter::ENQ);
const QByteArray EOT(1, ControlCharacter::EOT);
const QByteArray ACK(1, ControlCharacter::ACK);
const QByteArray NAK(1, ControlCharacter::NAK);

TranscriptEntry host(qint64 ms, const QByteArray &block)
{
    TranscriptEntry entry;
    entry.timeUs = ms * 1000;
    entry.direction = TranscriptEntry::HostToUnit;
    entry.block = block;
    return entry;
}

TranscriptEntry unit(qint64 ms, const QByteArray &block)
{
    TranscriptEntry entry = host(ms, block);
    entry.direction = TranscriptEntry::UnitToHost;
    return entry;
}

// STX, text, ETX and the BCC of BCC mode 1 (text and ETX); wrong when asked.
QByteArray frame(const QByteArray &text, bool wrongBcc = false)
{
    QByteArray body = QByteArray("\x02") + text + "\x03";
    quint8 check = 0;
    for (qsizetype i = 1; i < body.size(); ++i)
        check ^= quint8(body.at(i));
    return body + char(wrongBcc ? check ^ 1 : check);
}

SoakOracle::Input command(const QByteArray &commandFrame, const QList<TranscriptEntry> &transcript)
{
    SoakOracle::Input input;
    input.frame = commandFrame;
    input.transcript = transcript;
    input.characterNs = characterNs;
    return input;
}

QList<QByteArray> monitorText(const SoakOracle::Outcome &outcome)
{
    QList<QByteArray> lines;
    for (const SoakOracle::MonitorLine &line : outcome.monitor)
        lines << line.prefix + line.block.toHex(' ').toUpper();
    return lines;
}

} // namespace

class TestSoakOracle : public QObject {
    Q_OBJECT

private slots:
    void commandWithoutData()
    {
        const QByteArray reset = frame("RS");
        const auto outcomes = SoakOracle::expected(
            command(reset, {host(0, ENQ), unit(5, ACK), host(86, reset), unit(91, ACK), host(172, EOT), unit(177, ACK)}));
        QCOMPARE(outcomes.size(), 1);
        const SoakOracle::Outcome &outcome = outcomes.first();
        QCOMPARE(outcome.after.StatusText, QStringLiteral("Command and response OK"));
        QVERIFY(outcome.after.ResponseOK);
        QCOMPARE(outcome.after.messageLine, QStringLiteral("Status : Command and response OK"));
        QCOMPARE(outcome.lineBytes, ENQ + reset + EOT);
        QCOMPARE(monitorText(outcome), (QList<QByteArray>{"SD:05", "RD:06", "SD:" + reset.toHex(' ').toUpper(), "RD:06",
                                                           "SD:04", "RD:06"}));
        QCOMPARE(outcome.beeps, 0);
    }

    void noAnswer()
    {
        const auto outcomes = SoakOracle::expected(command(frame("RS"), {host(0, ENQ)}));
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes.first().after.StatusText, QStringLiteral("No response"));
        QVERIFY(!outcomes.first().after.ResponseOK);
        QCOMPARE(outcomes.first().after.messageLine, QStringLiteral("Status : Communication error.  No response"));
        QCOMPARE(outcomes.first().beeps, 1);
        QCOMPARE(outcomes.first().lineBytes, ENQ);
    }

    // The unit closes the line while the tool waits for the answer to the
    // frame: the loss ends the exchange as its outcome, with its note; when it
    // comes after the exchange, only the note.
    void lossEndsTheExchange_data()
    {
        QTest::addColumn<bool>("duringWait");
        QTest::newRow("while the frame's answer is awaited") << true;
        QTest::newRow("after the command, while idle") << false;
    }
    void lossEndsTheExchange()
    {
        QFETCH(bool, duringWait);
        const QByteArray reset = frame("RS");
        TranscriptEntry closed = unit(duringWait ? 100 : 300, QByteArray());
        closed.note = QStringLiteral("line closed (hang-up fault)");
        QList<TranscriptEntry> transcript = {host(0, ENQ), unit(5, ACK), host(86, reset)};
        if (!duringWait)
            transcript << unit(91, ACK) << host(172, EOT) << unit(177, ACK);
        transcript << closed;
        SoakOracle::Input input = command(reset, transcript);
        input.loss = {QStringLiteral("/dev/pts/9"), QStringLiteral("the device hung up")};
        const auto outcomes = SoakOracle::expected(input);
        QCOMPARE(outcomes.size(), 1);
        const SoakOracle::Outcome &outcome = outcomes.first();
        QVERIFY(outcome.lineClosed);
        QCOMPARE(monitorText(outcome).constLast(), QByteArray("Port lost: /dev/pts/9: the device hung up").toHex(' ').toUpper());
        QCOMPARE(outcome.after.StatusText,
                 duringWait ? input.loss.description() : QStringLiteral("Command and response OK"));
        QCOMPARE(outcome.lineBytes, duringWait ? ENQ + reset : ENQ + reset + EOT);
    }

    // An answer that begins after ResponseWait is no answer; it then reaches
    // the receive handler as a block of its own.
    void answerAfterTheWait()
    {
        const auto outcomes = SoakOracle::expected(command(frame("RS"), {host(0, ENQ), unit(1020, ACK)}));
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes.first().after.StatusText, QStringLiteral("No response"));
        QCOMPARE(monitorText(outcomes.first()), (QList<QByteArray>{"SD:05", "RD:06"}));
    }

    // ACK ENQ in two pieces: joined when the pause is below CharWait, two
    // blocks above it, and either when the clock's resolution decides.
    void splitAnswer_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QStringList>("endings"); // the monitor after EOT, one per allowed outcome
        const QString joined = QStringLiteral("RD:06 05|SD:06");
        const QString apart = QStringLiteral("RD:06|RD:05|SD:06");
        QTest::newRow("50 ms: one block") << 50 << QStringList{joined};
        QTest::newRow("150 ms: two blocks") << 150 << QStringList{apart};
        QTest::newRow("80 ms: either") << 80 << QStringList{apart, joined};
    }
    void splitAnswer()
    {
        QFETCH(int, pauseMs);
        QFETCH(QStringList, endings);
        const QByteArray read = frame("CRC");
        const auto allowed = SoakOracle::expected(command(
            read, {host(0, ENQ), unit(5, ACK), host(86, read), unit(91, ACK), host(172, EOT), unit(177, ACK),
                   unit(177 + pauseMs, ENQ)}));
        QStringList found;
        for (const SoakOracle::Outcome &outcome : allowed) {
            // Either way the data is expected and acknowledged once.
            QVERIFY(outcome.after.DataExpected);
            QCOMPARE(outcome.lineBytes, ENQ + read + EOT + ACK);
            QCOMPARE(outcome.after.StatusText, QStringLiteral("Command and response OK"));
            found << QString::fromLatin1(monitorText(outcome).mid(5).join('|'));
        }
        found.sort();
        endings.sort();
        QCOMPARE(found, endings);
    }

    // The data road after ACK ENQ: a bad frame, NAK, the good repeat, ACK,
    // then EOT answered with ACK.
    void badFrameThenGood()
    {
        SoakOracle::Input input = command(QByteArray(), {unit(10, frame("DRabc", true)), host(108, NAK),
                                                         unit(113, frame("DRabc")), host(211, ACK), unit(216, EOT),
                                                         host(297, ACK)});
        input.before.DataExpected = true;
        input.before.ResponseOK = true;
        const auto outcomes = SoakOracle::expected(input);
        QCOMPARE(outcomes.size(), 1);
        const SoakOracle::Outcome &outcome = outcomes.first();
        QCOMPARE(outcome.lineBytes, NAK + ACK + ACK);
        QCOMPARE(outcome.after.StatusText, QStringLiteral("Read response"));
        QVERIFY(outcome.after.ResponseOK);
        QVERIFY(!outcome.after.DataExpected);
        QVERIFY(!outcome.after.DataReceived);
        QCOMPARE(outcome.monitor.at(1).block, QByteArray("   <BCC Error>"));
    }

    // NAK to every ENQ: three attempts and the overflow box.
    void nakOverflow()
    {
        const auto outcomes = SoakOracle::expected(command(
            frame("RS"), {host(0, ENQ), unit(5, NAK), host(86, ENQ), unit(91, NAK), host(172, ENQ), unit(177, NAK)}));
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes.first().after.StatusText,
                 QStringLiteral("Communication Data Error. Data send overflow.\r\n[NAK] Received"));
        QCOMPARE(outcomes.first().boxTitles, QStringList{QStringLiteral("Communication Error")});
        QCOMPARE(outcomes.first().lineBytes, ENQ + ENQ + ENQ);
    }

    void passwordMaskedAsTheTranscriptShowsIt()
    {
        QCOMPARE(UnitTranscript::masked(frame("EO0000")), QByteArray("\x02" "EO****\x03*"));
        QCOMPARE(UnitTranscript::masked(frame("RS")), frame("RS"));
    }
};

QTEST_APPLESS_MAIN(TestSoakOracle)
#include "tst_soakoracle.moc"
