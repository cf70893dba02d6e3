// The explaining notes: a table of blocks and verdicts, each with the note it
// must get. The frames are written out here byte by byte (their BCC worked out
// by hand), so a fault in the framing code shows.

#include "monitor/explainnote.h"
#include "core/frame.h"
#include "tests/support/recordingboxes.h"

#include <QtTest>

namespace {

using Kind = LineEvent::Kind;
using Phase = LineEvent::Phase;
using Outcome = LineEvent::Outcome;

// fromHex() skips characters that are no hex digits, so "06 0d" gives the two bytes 06 and 0D and
// the spaces serve only the reader.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

// retryMax is fixed at 3 for every block, the source of each "of 3" in the expected notes. The
// attempt counts the host's tries, nakCount the bad frames refused so far.
LineEvent block(Kind kind, Phase phase, const QByteArray &bytes, int attempt = 0, int nakCount = 0)
{
    LineEvent event;
    event.kind = kind;
    event.phase = phase;
    event.bytes = bytes;
    event.attempt = attempt;
    event.retryMax = 3;
    event.nakCount = nakCount;
    return event;
}

LineEvent sent(Phase phase, const QByteArray &bytes, int attempt = 0, int nakCount = 0)
{
    return block(Kind::Sent, phase, bytes, attempt, nakCount);
}

// Takes no NAK count, as only blocks from the tool's side are tested with one.
LineEvent received(Phase phase, const QByteArray &bytes, int attempt = 0)
{
    return block(Kind::Received, phase, bytes, attempt);
}

// A verdict carries no bytes; its outcome and the waiting time are what the note is made from.
LineEvent verdict(Outcome outcome, int waitedMs = 0)
{
    LineEvent event;
    event.kind = Kind::Verdict;
    event.phase = Phase::Command;
    event.outcome = outcome;
    event.waitedMs = waitedMs;
    return event;
}

// The verdict that ends a data frame's check, with its result.
LineEvent finished(ExchangeResult::Outcome outcome, bool ok, const ExchangeResult::Status &status)
{
    // Builds on verdict() and then moves the phase from Command to DataCheck. The success flag is
    // set both in the result and in the event, so that the two agree.
    LineEvent event = verdict(Outcome::Finished);
    event.phase = Phase::DataCheck;
    event.result.step = ExchangeResult::Step::DataFrame;
    event.result.outcome = outcome;
    event.result.ok = ok;
    event.result.status = status;
    event.ok = ok;
    return event;
}

// The fields are quint8, hence the casts from the plain ints of the table. Everything not set here
// keeps the default of FramingSettings, the start of the BCC included.
FramingSettings framing(int bccMode, int useStx = 1)
{
    FramingSettings f;
    f.BCCMode = quint8(bccMode);
    f.UseSTX = quint8(useStx);
    return f;
}

} // namespace

// Each _data() slot feeds the test of the same name. note() compares with texts written out in its
// table, while bccVerdictAgreesWithCheckBCC() takes the engine's own check as the measure and has
// no column for an expected result.
class TestExplainNote : public QObject {
    Q_OBJECT

private slots:
    void note_data();
    void note();
    void bccVerdictAgreesWithCheckBCC_data();
    void bccVerdictAgreesWithCheckBCC();
    void longBlocksStayShort();
};

void TestExplainNote::note_data()
{
    // One list entry is one line of the note, and an empty list means that the event gets no note
    // at all.
    QTest::addColumn<LineEvent>("event");
    QTest::addColumn<int>("bccMode");
    QTest::addColumn<QByteArrayList>("lines");

    // The same byte means different things in different phases, so most rows differ in direction,
    // phase or attempt and not in the bytes.
    const Phase C = Phase::Command;
    const Phase I = Phase::Idle;
    const Phase K = Phase::DataCheck;
    using L = QByteArrayList;

    // Control characters by name, with what they mean where they stand.
    QTest::newRow("ENQ, first attempt") << sent(C, hex("05"), 1) << 1 << L{"<ENQ> attempt 1 of 3"};
    // The same byte as in the row above: sent, it opens an attempt of the host; received while
    // idle, it announces data from the unit.
    QTest::newRow("ENQ from the unit") << received(I, hex("05")) << 1 << L{"<ENQ> the unit has data to send"};
    QTest::newRow("ACK to a block") << received(C, hex("06"), 1) << 1 << L{"<ACK> accepted"};
    // An ACK accepts only the host's own block: outside a command it means nothing more.
    QTest::newRow("ACK CR to a block") << received(C, hex("06 0d"), 2) << 1 << L{"<ACK> <CR> accepted"};
    QTest::newRow("ACK from the unit, idle") << received(I, hex("06")) << 1 << L{"<ACK>"};
    QTest::newRow("ACK from the unit, frame check") << received(K, hex("06")) << 1 << L{"<ACK>"};
    QTest::newRow("ACK CR from the unit, idle") << received(I, hex("06 0d")) << 1 << L{"<ACK> <CR>"};
    QTest::newRow("ACK ENQ") << received(C, hex("06 05"), 1) << 1 << L{"<ACK> <ENQ> accepted, data follows"};
    QTest::newRow("ACK CR ENQ CR") << received(C, hex("06 0d 05 0d"), 1) << 1
                                   << L{"<ACK> <CR> <ENQ> <CR> accepted, data follows"};
    // The NAK answers attempt 1, so the repeat it calls for is number 2. After attempt 2 it is
    // number 3, and after attempt 3 of 3 none is left.
    QTest::newRow("NAK, repeat 2 of 3") << received(C, hex("15"), 1) << 1 << L{"<NAK> repeat 2 of 3"};
    QTest::newRow("NAK CR, repeat 3 of 3") << received(C, hex("15 0d"), 2) << 1 << L{"<NAK> <CR> repeat 3 of 3"};
    QTest::newRow("NAK to the last attempt") << received(C, hex("15"), 3) << 1
                                             << L{"<NAK> no repeat left: 3 attempts"};
    QTest::newRow("CAN from the unit") << received(C, hex("18"), 1) << 1 << L{"<CAN> cancelled by the unit"};
    QTest::newRow("DLE from the unit") << received(C, hex("10"), 1) << 1 << L{"<DLE>"};
    QTest::newRow("EOT, end of the command") << sent(C, hex("04"), 1) << 1 << L{"<EOT> end of the command"};
    QTest::newRow("EOT from the unit") << received(I, hex("04")) << 1 << L{"<EOT> end of the unit's data"};
    // An ACK sent by the tool has three readings: in DataAck it asks for the data, in DataCheck it
    // takes the frame, and while idle it is only named.
    QTest::newRow("ACK that takes up the data") << sent(Phase::DataAck, hex("06")) << 1 << L{"<ACK> send the data"};
    QTest::newRow("ACK to a good frame") << sent(K, hex("06")) << 1 << L{"<ACK> frame taken"};
    // Here the number comes from nakCount, not from the attempt, which is 0: two bad frames so
    // far, out of the three allowed.
    QTest::newRow("NAK to a bad frame") << sent(K, hex("15"), 0, 2) << 1 << L{"<NAK> bad frame 2 of 3: send it again"};
    QTest::newRow("CAN after bad frames") << sent(K, hex("18"), 0, 3) << 1 << L{"<CAN> 3 bad frames: given up"};
    QTest::newRow("ACK of the tool, idle") << sent(I, hex("06")) << 1 << L{"<ACK>"};
    QTest::newRow("empty block") << received(I, QByteArray()) << 1 << L{"empty block"};

    // Frames the tool sends: the command's code and its meaning, parameter or data.
    QTest::newRow("Read, good BCC") << sent(C, hex("02 43 52 43 03 51"), 1) << 1
                                    << L{"<STX> \"CRC\" Read <ETX> BCC 51 good"};
    // The literal is cut after \x02 and \x03 because a hex escape swallows every hex digit that
    // follows: "\x02CRC" would read 2C as one character. In mode 2 the value 51 travels as the two
    // characters "51" and a CR.
    QTest::newRow("Read, two-digit BCC") << sent(C, QByteArray("\x02" "CRC\x03" "51\r"), 1) << 2
                                         << L{"<STX> \"CRC\" Read <ETX> BCC 51 good"};
    QTest::newRow("Write with three fields")
        << sent(C, QByteArray("\x02" "CWCFirst data\x1fSecond data\x1fThird data\x03\x4d"), 1) << 1
        << L{"<STX> \"CWC\" Write", "data 1 of 3: \"First data\" (10)", "data 2 of 3: \"Second data\" (11)",
             "data 3 of 3: \"Third data\" (10)", "<ETX> BCC 4D good"};
    // This command's text is called a parameter, where CWC has data fields. The sum is 45 ^ 57 ^
    // 31 ^ 30 ^ 2C ^ 46 ^ 46 ^ 03 = 3C.
    QTest::newRow("EEPROM Write, its parameter") << sent(C, QByteArray("\x02" "EW10,FF\x03\x3c"), 1) << 1
                                                 << L{"<STX> \"EW\" EEPROM Write", "parameter \"10,FF\" (5)",
                                                      "<ETX> BCC 3C good"};
    // With nothing between STX and ETX, the XOR covers the ETX alone and gives 03.
    QTest::newRow("empty command") << sent(C, hex("02 03 03"), 1) << 1 << L{"<STX> no command code <ETX> BCC 03 good"};
    // The two Z cancel each other out in the XOR, leaving 03 again. An unknown code is still
    // quoted, and its BCC is still judged.
    QTest::newRow("no command of the catalogue") << sent(C, QByteArray("\x02" "ZZ\x03\x03"), 1) << 1
                                                 << L{"<STX> \"ZZ\" no command of the catalogue <ETX> BCC 03 good"};

    // Frames from the unit: the five response codes, an unknown one, the data.
    QTest::newRow("DR with fields")
        << received(I, QByteArray("\x02" "DR1234\x1f\x1f" "5678\x03\x1d")) << 1
        << L{"<STX> \"DR\" Read response", "data 1 of 3: \"1234\" (4)", "data 2 of 3: \"\" (0)",
             "data 3 of 3: \"5678\" (4)", "<ETX> BCC 1D good"};
    // A response without data keeps the whole frame on one line; with data, as in the next row,
    // each field and the end get lines of their own.
    QTest::newRow("DW") << received(I, QByteArray("\x02" "DW\x03\x10")) << 1
                        << L{"<STX> \"DW\" Write verify response <ETX> BCC 10 good"};
    QTest::newRow("DH") << received(I, QByteArray("\x02" "DH2\x03\x3d")) << 1
                        << L{"<STX> \"DH\" Card holding event response", "data \"2\" (1)", "<ETX> BCC 3D good"};
    QTest::newRow("DA, an error answer")
        << received(I, QByteArray("\x02" "DAE02\x03\x41")) << 1
        << L{"<STX> \"DA\" Unit status response", "data \"E02\" (3)", "<ETX> BCC 41 good"};
    QTest::newRow("DE") << received(I, QByteArray("\x02" "DE7F,FF\x03\x5f")) << 1
                        << L{"<STX> \"DE\" EEPROM Data response", "data \"7F,FF\" (5)", "<ETX> BCC 5F good"};
    QTest::newRow("unknown response code") << received(I, QByteArray("\x02" "E0\x03\x76")) << 1
                                           << L{"<STX> \"E0\" unknown response code <ETX> BCC 76 good"};
    // The codes are matched with regard to case: "dr" is not "DR", although the frame is otherwise
    // sound.
    QTest::newRow("response code in small letters") << received(I, QByteArray("\x02" "dr\x03\x15")) << 1
                                                    << L{"<STX> \"dr\" unknown response code <ETX> BCC 15 good"};

    // The block check, in both modes.
    QTest::newRow("bad BCC, one byte") << received(I, QByteArray("\x02" "DR1234\x03\x10")) << 1
                                       << L{"<STX> \"DR\" Read response", "data \"1234\" (4)",
                                            "<ETX> BCC bad: expected 11, got 10"};
    // The same bytes as a sent Read command, but read as coming from the unit: a response code has
    // two characters, so the third one becomes data.
    QTest::newRow("bad BCC, two digits") << received(I, QByteArray("\x02" "CRC\x03" "50\r")) << 2
                                         << L{"<STX> \"CR\" unknown response code", "data \"C\" (1)",
                                              "<ETX> BCC bad: expected 51, got 50"};
    // The digits are right (44 ^ 52 ^ 31 ^ 32 ^ 33 ^ 34 ^ 03 = 11), but mode 2 includes the CR in
    // the BCC field, so the frame is refused and the note names what is lacking.
    QTest::newRow("two-digit BCC without its CR") << received(I, QByteArray("\x02" "DR1234\x03" "11")) << 2
                                                  << L{"<STX> \"DR\" Read response", "data \"1234\" (4)",
                                                       "<ETX> BCC bad: expected 11 and CR, got 11 without CR"};
    // 44 ^ 52 ^ E9 ^ FF ^ 80 ^ 03 = 83. Bytes above 7F are negative where char is signed, and they
    // must still give two digits and no extended sign.
    QTest::newRow("two-digit BCC, high check value")
        << received(I, QByteArray("\x02" "DR\xe9\xff\x80\x03" "83\r")) << 2
        << L{"<STX> \"DR\" Read response", "data \"<E9><FF><80>\" (3)", "<ETX> BCC 83 good"};
    // Without the ETX the sum stops at the data: 12, where the same data with an ETX gives 11. The
    // check still holds, and the missing ETX is reported beside it.
    QTest::newRow("no ETX before the BCC") << received(I, QByteArray("\x02" "DR1234\x12")) << 1
                                           << L{"<STX> \"DR\" Read response", "data \"1234\" (4)",
                                                "no <ETX>, BCC 12 good"};
    // Mode 0 has no BCC field, so no byte may be taken off the end and the ETX is the last one.
    QTest::newRow("no BCC in mode 0") << received(I, QByteArray("\x02" "DA\x03")) << 0
                                      << L{"<STX> \"DA\" Unit status response <ETX> no BCC"};
    // Mode 2 needs three bytes at the end, two digits and the CR; after STX only one is there.
    QTest::newRow("too short for two digits") << received(I, QByteArray("\x02\r")) << 2
                                              << L{"<STX> too short for its BCC (2 bytes)"};
    // The BCC field comes off before the end is looked for: a BCC that is itself
    // an ETX, and a code cut short by the end, stay what they are.
    QTest::newRow("a BCC that is an ETX") << received(I, QByteArray("\x02" "AA\x03\x03")) << 1
                                          << L{"<STX> \"AA\" unknown response code <ETX> BCC 03 good"};
    // The code ends at the ETX, not after a fixed two characters: 44 ^ 03 = 47 still checks as
    // good.
    QTest::newRow("a code of one character") << received(I, QByteArray("\x02" "D\x03\x47")) << 1
                                             << L{"<STX> \"D\" unknown response code <ETX> BCC 47 good"};
    QTest::newRow("no code at all") << received(I, QByteArray("\x02\x03\x03")) << 1
                                    << L{"<STX> no response code <ETX> BCC 03 good"};

    // What is no frame at all.
    QTest::newRow("frame without STX") << received(I, QByteArray("DR1234\x03\x11")) << 1
                                       << L{"not a frame: it does not begin with <STX> (8 bytes)"};
    // Nothing further is decoded once the STX is missing; the note gives only the size.
    QTest::newRow("garbage") << received(C, hex("fe 7f 3a 81 00 c5"), 1) << 1
                             << L{"not a frame: it does not begin with <STX> (6 bytes)"};

    // 8-bit data: every code readable, none breaking the monitor's line.
    QTest::newRow("8-bit data and control characters")
        << received(I, QByteArray("\x02" "DRA\rB\0C\x03\x58", 10)) << 1
        << L{"<STX> \"DR\" Read response", "data \"A<CR>B<NUL>C\" (5)", "<ETX> BCC 58 good"};

    // Verdicts.
    QTest::newRow("no answer") << verdict(Outcome::NoAnswer, 1000) << 1
                               << L{"no answer in 1000 ms"};
    // The note repeats the status text behind "message line:", so this row also depends on the
    // wording that the status yields.
    QTest::newRow("the exchange's message line")
        << finished(ExchangeResult::Outcome::Ok, true, ExchangeResult::Status::ofMeaning(ResponseMeaning::Read)) << 1
        << L{"message line: Status : Read response"};
    // StatusOf() derives the status from the outcome, so the row follows the same path as a real
    // overflow. Its two message lines have to come out as one note line, with two spaces between
    // them.
    ExchangeResult overflow;
    overflow.outcome = ExchangeResult::Outcome::BccOverflow;
    QTest::newRow("a message line of two lines")
        << finished(overflow.outcome, false, StatusOf(overflow)) << 1
        << L{"message line: Status : Communication error.  Communication Data Error NAK send overflow"};
    // An empty list is a real expectation here: the received frame already got its "BCC bad" line,
    // and a second note would say it twice.
    QTest::newRow("BCC error: the frame's own note says it") << verdict(Outcome::BccError)
                                                             << 1 << L{};
}

void TestExplainNote::note()
{
    QFETCH(LineEvent, event);
    QFETCH(int, bccMode);
    QFETCH(QByteArrayList, lines);

    // Stands before the call so that it is in place while the event is explained; the last line of
    // the test requires that no box was recorded.
    RecordingBoxes reporter;
    const QByteArrayList note = ExplainLineEvent(event, framing(bccMode));
    QCOMPARE(note, lines);
    // A CR, LF or NUL left raw would break the monitor's line, so this is asserted for every row
    // and not only for the one with 8-bit data.
    for (const QByteArray &line : note)
        QVERIFY(!line.contains('\r') && !line.contains('\n') && !line.contains('\0'));
    QVERIFY(reporter.boxes.isEmpty());
}

// Whatever the frame (beginning with STX, as the engine requires before it
// checks), the note says "good" exactly when the engine's check takes it.
void TestExplainNote::bccVerdictAgreesWithCheckBCC_data()
{
    QTest::addColumn<QByteArray>("frame");
    // The bodies lack only their BCC. The one that is a bare STX and the one with an ETX straight
    // after it are the edge cases: little or nothing is left to sum.
    const QList<QByteArray> bodies = {"\x02" "CRC\x03", "\x02" "DR\xe9\xff\x80\x03", "\x02", "\x02\x03",
                                      "\x02" "DA" "S22HC000\x03"};
    for (const QByteArray &body : bodies) {
        // Steps of 17 give the 16 values 00, 11, 22 up to FF. That keeps the table small but
        // passes by most right values, such as 51 for CRC; the three rows after the loops supply
        // those.
        for (int check = 0; check < 256; check += 17) {
            QTest::addRow("%s + %02X", body.toHex().constData(), check) << body + char(check);
            QByteArray two = body;
            // The pair is appended to the copy in place, so both rows below use the same digits,
            // once with the CR that mode 2 wants and once without it.
            AppendHexPair(two, quint8(check));
            QTest::addRow("%s + \"%02X\" CR", body.toHex().constData(), check) << two + '\r';
            QTest::addRow("%s + \"%02X\"", body.toHex().constData(), check) << two;
        }
    }
    QTest::newRow("right one-byte BCC") << QByteArray("\x02" "CRC\x03\x51");
    QTest::newRow("right two-digit BCC") << QByteArray("\x02" "CRC\x03" "51\r");
    // 53 is 51 ^ 02: the value when the STX itself is part of the sum.
    QTest::newRow("right from STX on") << QByteArray("\x02" "CRC\x03\x53");
}

void TestExplainNote::bccVerdictAgreesWithCheckBCC()
{
    QFETCH(QByteArray, frame);
    RecordingBoxes reporter;
    // Every frame goes through all four pairs of mode and start, so a frame made for one mode is
    // also judged in the other, where it usually has to be refused.
    for (int mode = 1; mode <= 2; ++mode) {
        for (int start = 1; start <= 2; ++start) {
            FramingSettings f = framing(mode);
            f.BCCStart = quint8(start);
            const QByteArrayList note = ExplainLineEvent(received(Phase::Idle, frame), f);
            QVERIFY(!note.isEmpty());
            // The verdict on the BCC stands at the end of the note's last line. The space before
            // "good" makes sure that a whole word is matched.
            const bool saysGood = note.last().endsWith(" good");
            QVERIFY2(saysGood == CheckBCC(frame, f),
                     qPrintable(QStringLiteral("mode %1, start %2: %3").arg(mode).arg(start)
                                    .arg(QString::fromLatin1(note.last()))));
        }
    }
}

void TestExplainNote::longBlocksStayShort()
{
    // A 100,000-byte field, 1,000 fields, 1,000 ACKs: notes of a few lines, each short.
    QByteArray manyFields = "\x02" "DR";
    // Every round ends with a separator, so 1,000 separators make 1,001 fields, the last one
    // empty.
    for (int i = 0; i < 1000; ++i)
        manyFields += "ab\x1f";
    manyFields += "\x03";
    const QList<QByteArray> blocks = {QByteArray("\x02" "DR") + QByteArray(100000, 'x') + "\x03\x00", manyFields + 'X',
                                      QByteArray(1000, '\x06')};
    for (const QByteArray &bytes : blocks) {
        const QByteArrayList note = ExplainLineEvent(received(Phase::Idle, bytes), framing(1));
        // The many fields reach this limit exactly: one line for the code, eight fields, one for
        // the count of the rest and one for the end.
        QVERIFY(note.size() <= 11);
        for (const QByteArray &line : note)
            QVERIFY2(line.size() <= 240, line.constData());
    }
    const QByteArrayList fields = ExplainLineEvent(received(Phase::Idle, manyFields + 'X'), framing(1));
    // The count stands just before the closing BCC line, hence size() - 2. With eight of the 1,001
    // fields shown, 993 remain.
    QCOMPARE(fields.at(fields.size() - 2), QByteArray("... 993 more fields"));
    const QByteArrayList long1 = ExplainLineEvent(received(Phase::Idle, blocks.first()), framing(1));
    // The text is cut after 48 characters, but the number in brackets stays the full length, so
    // the operator still sees how much came.
    QCOMPARE(long1.at(1), "data \"" + QByteArray(48, 'x') + "...\" (100000)");
    // Sixteen control characters are named, and the other 984 of the 1,000 are only counted.
    QCOMPARE(ExplainLineEvent(received(Phase::Idle, blocks.last()), framing(1)).first(),
             QByteArray("<ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK> <ACK>"
                        " ... 984 more"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestExplainNote)
#include "tst_explainnote.moc"
