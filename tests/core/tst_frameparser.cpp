// A received block taken apart (code, data, fields, end, block check) and the
// unit's control answers told apart.

#include "core/frameparser.h"

#include <QtTest>

// Runs fixed byte blocks through ParseFrame, ParsedFrame::fields, ResponseCode and ClassifyControl
// and compares the results with tables. Qt Test first calls a slot ending in _data to fill a
// table, then runs the slot of the same name once per row. That slot fetches the inputs by column
// name, calls the parser and lets QTEST look up the wanted value. Rows share no state, since each
// run builds its own framing or frame. The enums are declared as metatypes because they serve as
// column types.
Q_DECLARE_METATYPE(ParsedFrame::End)
Q_DECLARE_METATYPE(ControlAnswer)

namespace {

// Blanks are skipped rather than taken as separators, so each byte needs both its digits: "2 4"
// would give the single byte 24.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

} // namespace

class TestFrameParser : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void fields_data();
    void fields();
    void responseCode_data();
    void responseCode();
    void classify_data();
    void classify();
};

// The values of a row must follow the order and types of these columns. As the rows show, BCCMode
// 0 means no block check, 1 one raw byte and 2 two hex digits with a CR; ETXMode 0 means no end
// marker, 1 ETX and 2 CR LF. The check value is the XOR of the bytes after STX through the end
// marker: 43 ^ 52 ^ 43 ^ 03 = 51.
void TestFrameParser::parse_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("BCCMode");
    QTest::addColumn<int>("ETXMode");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<ParsedFrame::End>("end");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("got");
    QTest::addColumn<bool>("good");

    using End = ParsedFrame::End;
    // STX "CRC" ETX: check value 51.
    QTest::newRow("good, one byte") << hex("02 43 52 43 03 51") << 1 << 1 << QByteArray("CR") << QByteArray("C")
                                    << End::Found << true << 0x51 << QByteArray("Q") << true;
    QTest::newRow("bad, one byte") << hex("02 43 52 43 03 50") << 1 << 1 << QByteArray("CR") << QByteArray("C")
                                   << End::Found << true << 0x51 << QByteArray("P") << false;
    QTest::newRow("good, two digits") << hex("02 43 52 43 03 35 31 0D") << 2 << 1 << QByteArray("CR")
                                      << QByteArray("C") << End::Found << true << 0x51 << QByteArray("51") << true;
    // The digits match, yet the check is not good: the closing CR belongs to this form of the BCC,
    // though it is left out of "got".
    QTest::newRow("two digits without CR") << hex("02 43 52 43 03 35 31") << 2 << 1 << QByteArray("CR")
                                           << QByteArray("C") << End::Found << true << 0x51 << QByteArray("51")
                                           << false;
    // STX "DR" "Z" ETX: the check value 4F, written here in small letters.
    QTest::newRow("small hex digits") << hex("02 44 52 5A 03 34 66 0D") << 2 << 1 << QByteArray("DR")
                                      << QByteArray("Z") << End::Found << true << 0x4F << QByteArray("4f") << false;
    // "AA" ETX has the check value 03: the BCC is an ETX itself.
    QTest::newRow("BCC that is an ETX") << hex("02 41 41 03 03") << 1 << 1 << QByteArray("AA") << QByteArray()
                                        << End::Found << true << 0x03 << hex("03") << true;
    // The last byte is still taken as the BCC when the end marker is missing, so the "3" leaves
    // the data and the range: 44 ^ 52 ^ 31 ^ 32 = 15.
    QTest::newRow("no ETX") << hex("02 44 52 31 32 33") << 1 << 1 << QByteArray("DR") << QByteArray("12")
                            << End::Missing << true << 0x15 << QByteArray("3") << false;
    // Both bytes of the end marker count in the check: 44 ^ 52 ^ 0D ^ 0A = 11.
    QTest::newRow("CR LF as the end") << hex("02 44 52 0D 0A 11") << 1 << 2 << QByteArray("DR") << QByteArray()
                                      << End::Found << true << 0x11 << hex("11") << true;
    QTest::newRow("no end marker in this framing") << hex("02 44 52 16") << 1 << 0 << QByteArray("DR")
                                                   << QByteArray() << End::None << true << 0x16 << hex("16") << true;
    // With no BCC to compare, the result counts as fitting and good, with expected 0 and nothing
    // in "got".
    QTest::newRow("no BCC in this framing") << hex("02 44 52 03") << 0 << 1 << QByteArray("DR") << QByteArray()
                                            << End::Found << true << 0 << QByteArray() << true;
    // The code stops before the end marker instead of taking ETX as its second character.
    QTest::newRow("code of one character") << hex("02 44 03 47") << 1 << 1 << QByteArray("D") << QByteArray()
                                           << End::Found << true << 0x47 << QByteArray("G") << true;
    // The end marker counts only directly before the BCC. Here 02 stands there, so the earlier ETX
    // stays in the data and the end is missing. The expected 15 is 02 ^ 44 ^ 52 ^ 03 ^ 02; the
    // bytes after the first STX alone would give 17.
    QTest::newRow("code after the first of two STX") << hex("58 02 44 52 03 02 45") << 1 << 1 << QByteArray("DR")
                                                     << hex("03 02") << End::Missing << true << 0x15
                                                     << QByteArray("E") << false;
    QTest::newRow("empty, one byte") << QByteArray() << 1 << 1 << QByteArray() << QByteArray() << End::Missing
                                     << false << 0 << QByteArray() << false;
    // Two digits and a CR need three bytes, so this block of two cannot hold its BCC, and no code
    // or data is taken from it either.
    QTest::newRow("STX and CR, two digits") << hex("02 0D") << 2 << 1 << QByteArray() << QByteArray() << End::Missing
                                            << false << 0 << QByteArray() << false;
    // With the BCC from STX on, STX is in the check range: 02 ^ 44 ^ 52 ^ 03 = 17.
    QTest::newRow("STX inside the check") << hex("02 44 52 03 17") << 1 << 1 << QByteArray("DR") << QByteArray()
                                          << End::Found << true << 0x17 << hex("17") << true;
}

void TestFrameParser::parse()
{
    QFETCH(QByteArray, block);
    QFETCH(int, BCCMode);
    QFETCH(int, ETXMode);

    FramingSettings framing;
    framing.BCCMode = quint8(BCCMode);
    framing.ETXMode = quint8(ETXMode);
    // BCCStart has no column; the row is picked by its name. Renaming the row in parse_data alone
    // would leave the default start, and the check value would be 15 instead of 17.
    if (QByteArray(QTest::currentDataTag()) == "STX inside the check")
        framing.BCCStart = 1;

    const ParsedFrame frame = ParseFrame(block, framing);
    QTEST(frame.code, "code");
    QTEST(frame.data, "data");
    QTEST(frame.end, "end");
    QTEST(frame.bcc.fits, "fits");
    // QTEST needs the same type as the column, hence the cast to int.
    QTEST(int(frame.bcc.expected), "expected");
    QTEST(frame.bcc.got, "got");
    QTEST(frame.bcc.good, "good");
    // This asks about the first byte only: a block that starts with 58 gives false even though a
    // code is found after a later STX.
    QCOMPARE(frame.beginsWithSTX, block.startsWith('\x02'));
}

void TestFrameParser::fields_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArrayList>("fields");

    // The literals are split because a \x escape swallows all hex digits that follow it; "\x1F22"
    // would be read as one character.
    QTest::newRow("three tracks") << QByteArray("1\x1F" "22\x1F" "333") << QByteArray("\x1F")
                                  << QByteArrayList{"1", "22", "333"};
    // Two separators always make three fields, so a track keeps its position even when those
    // before it are empty.
    QTest::newRow("empty tracks kept") << QByteArray("\x1F\x1F") << QByteArray("\x1F")
                                       << QByteArrayList{"", "", ""};
    QTest::newRow("no data: one empty field") << QByteArray() << QByteArray("\x1F") << QByteArrayList{""};
    // An empty separator leaves the data in one piece, although it contains a 1F.
    QTest::newRow("no separator") << QByteArray("a\x1F" "b") << QByteArray() << QByteArrayList{"a\x1F" "b"};
}

// The frame is filled by hand, without ParseFrame, so splitting must work from the data alone.
void TestFrameParser::fields()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, separator);
    ParsedFrame frame;
    frame.data = data;
    QTEST(frame.fields(separator), "fields");
}

// ResponseCode takes up to two bytes after the first STX, or the first two of the block if there
// is none. Unlike ParseFrame it does not stop at the end marker, so 02 44 03 gives 44 03 here.
void TestFrameParser::responseCode_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("after STX") << hex("02 44 52 31 03 00") << QByteArray("DR");
    QTest::newRow("after the first STX") << hex("02 58 02 44 52") << hex("58 02");
    QTest::newRow("without STX: the first two") << hex("06 05") << hex("06 05");
    QTest::newRow("reaching into the BCC") << hex("02 44 03") << hex("44 03");
    // An STX with nothing after it gives an empty code; there is no falling back to the first two
    // bytes.
    QTest::newRow("STX last") << hex("41 02") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestFrameParser::responseCode()
{
    QFETCH(QByteArray, block);
    QTEST(ResponseCode(block, FramingSettings()), "code");
}

void TestFrameParser::classify_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<ControlAnswer>("answer");

    QTest::newRow("ACK") << hex("06") << ControlAnswer::ACK;
    QTest::newRow("ACK CR") << hex("06 0D") << ControlAnswer::ACK;
    QTest::newRow("NAK") << hex("15") << ControlAnswer::NAK;
    QTest::newRow("NAK CR") << hex("15 0D") << ControlAnswer::NAK;
    QTest::newRow("CAN CR") << hex("18 0D") << ControlAnswer::CAN;
    QTest::newRow("ENQ") << hex("05") << ControlAnswer::ENQ;
    QTest::newRow("EOT") << hex("04") << ControlAnswer::EOT;
    QTest::newRow("DLE CR") << hex("10 0D") << ControlAnswer::DLE;
    // The pair is known in two forms, both characters bare or both followed by CR. The mixed forms
    // below give None, as does a second CR.
    QTest::newRow("ACK ENQ") << hex("06 05") << ControlAnswer::ACKENQ;
    QTest::newRow("ACK CR ENQ CR") << hex("06 0D 05 0D") << ControlAnswer::ACKENQ;
    QTest::newRow("ACK ENQ CR") << hex("06 05 0D") << ControlAnswer::None;
    QTest::newRow("ACK CR ENQ") << hex("06 0D 05") << ControlAnswer::None;
    QTest::newRow("ACK CR CR") << hex("06 0D 0D") << ControlAnswer::None;
    QTest::newRow("ACK ACK") << hex("06 06") << ControlAnswer::None;
    QTest::newRow("CR alone") << hex("0D") << ControlAnswer::None;
    QTest::newRow("a frame") << hex("02 43 52 43 03 51") << ControlAnswer::None;
    QTest::newRow("empty") << QByteArray() << ControlAnswer::None;
}

void TestFrameParser::classify()
{
    QFETCH(QByteArray, block);
    QTEST(ClassifyControl(block, FramingSettings()), "answer");
    // Leaving the framing out must give the same answer as passing the default one.
    QTEST(ClassifyControl(block), "answer");
}

QTEST_GUILESS_MAIN(TestFrameParser)
#include "tst_frameparser.moc"
