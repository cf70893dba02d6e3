// The protocol core: settings text, frames and their block check, the command
// catalogue, ReplaceText and the monitor's text conversion.

#include "core/catalogue.h"
#include "core/commandrequest.h"
#include "monitor/convertcode.h"
#include "core/menuvalues.h"
#include "core/messagetexts.h"
#include "core/frame.h"
#include "core/protocolsettings.h"
#include "core/replacetext.h"
#include "tests/support/recordingboxes.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the array code by code, so that it can hold NUL and values above 127. A plain string
// literal would be cut at its first NUL.
QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray out;
    for (int c : codes)
        out.append(char(c));
    return out;
}

// fromHex skips characters that are not hex digits, so the blanks only group the bytes for the
// reader: "0243524303 51" gives the six bytes 02 43 52 43 03 51.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

// Three lines, each ended by CR LF, the last one too. The write commands must turn this into three
// texts with only two separators between them.
const QString initialWriteData = QStringLiteral("First data\r\nSecond data\r\nThird data\r\n");

} // namespace

// The functions share no state, so they can run alone or in any order. Most are pairs, where the
// _data function fills a table and its partner runs once for each row.
class TestCore : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void menuValues();
    void makeSettings_data();
    void makeSettings();
    void makeSettingsRefusesBadParity();

    void makeSendData_data();
    void makeSendData();
    void checkBCC_data();
    void checkBCC();

    void catalogueOrderAndHeaders();
    void everyCommandToTextAndFrame_data();
    void everyCommandToTextAndFrame();
    void parameters_data();
    void parameters();
    void unconvertibleBoxTextIsReported();

    void replaceText_data();
    void replaceText();
    void convertCode_data();
    void convertCode();

    void longTexts();
    void messageLineOfResult_data();
    void messageLineOfResult();
    void statusTexts_data();
    void statusTexts();
    void portTexts();
};

void TestCore::defaults()
{
    // Every value of a fresh set of settings is its start-up default.
    const ResorceSettings s;
    // Only a shorter name for the nested record; it still refers to the fresh settings above.
    const CommSettingRecord &CommSetting = s.CommSetting;
    QCOMPARE(CommSetting.Port, qint16(1));
    QCOMPARE(CommSetting.Baudrate, qint16(9600));
    QCOMPARE(CommSetting.Bitlength, quint8(7));
    QCOMPARE(CommSetting.Parity, quint8(2));
    QCOMPARE(CommSetting.Stopbit, quint8(1));
    QCOMPARE(s.RTSFlag, quint8(1));
    QCOMPARE(s.DTRFlag, quint8(1));
    QCOMPARE(s.UseSTX, quint8(1));
    QCOMPARE(s.ETXMode, quint8(1));
    QCOMPARE(s.BCCMode, quint8(1));
    QCOMPARE(s.BCCStart, quint8(2));
    // Joined so that one comparison covers all nine control codes. The expected bytes must stand
    // in the same order, with the data separator 1F in third place.
    const QByteArray controls = s.STXChar + s.ETXChar + s.DataSeparator + s.ACK + s.NAK + s.CAN + s.DLE + s.ENQ + s.EOT;
    QCOMPARE(controls, bytes({0x02, 0x03, 0x1F, 0x06, 0x15, 0x18, 0x10, 0x05, 0x04}));
    QCOMPARE(s.ResponseWait, qint16(1000));
    QCOMPARE(DefaultCharWait, qint16(80));
    QCOMPARE(DefaultRetryMax, quint8(3));
}

// The menus work with zero-based indexes, and these functions turn an index into the value kept in
// the settings. Reordering a menu without changing them would select wrong line settings.
void TestCore::menuValues()
{
    using namespace MenuValues;
    const QList<qint16> ports{portForIndex(0), portForIndex(1), portForIndex(2), portForIndex(3)};
    QCOMPARE(ports, (QList<qint16>{1, 2, 3, 4}));
    // The loop runs to BaudrateCount, so a rate added or dropped changes the length of the list
    // and fails the comparison.
    QList<qint16> rates;
    for (int i = 0; i < BaudrateCount; ++i)
        rates << baudrateForIndex(i);
    QCOMPARE(rates, (QList<qint16>{1200, 2400, 4800, 9600, 19200}));
    QCOMPARE(bitlengthForIndex(0), quint8(7));
    QCOMPARE(bitlengthForIndex(1), quint8(8));
    // Index and code run in opposite directions: index 0 gives code 2 and index 2 gives code 0.
    // Using the index as the code would swap Even and None and leave Odd right.
    QCOMPARE(parityForIndex(0), quint8(2)); // Even
    QCOMPARE(parityForIndex(1), quint8(1)); // Odd
    QCOMPARE(parityForIndex(2), quint8(0)); // None
    QCOMPARE(stopbitForIndex(0), quint8(1));
    QCOMPARE(stopbitForIndex(1), quint8(2));
    QCOMPARE(bccModeForIndex(0), quint8(1));
    QCOMPARE(bccModeForIndex(1), quint8(2));
}

// The rows hold menu indexes, not values, so each one checks the index conversion and the settings
// text together.
void TestCore::makeSettings_data()
{
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("parityIndex");
    QTest::addColumn<int>("bitIndex");
    QTest::addColumn<int>("stopIndex");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("defaults") << 3 << 0 << 0 << 0 << QByteArray("9600,e,7,1");
    // The last index of each menu: rate 4 is 19200, parity 2 is code 0 and thus n, bits 1 is 8 and
    // stop bits 1 is 2.
    QTest::newRow("19200 None 8 bits 2 bits") << 4 << 2 << 1 << 1 << QByteArray("19200,n,8,2");
    QTest::newRow("1200 Odd") << 0 << 1 << 0 << 0 << QByteArray("1200,o,7,1");
    QTest::newRow("2400") << 1 << 0 << 0 << 0 << QByteArray("2400,e,7,1");
    QTest::newRow("4800 8 bits") << 2 << 0 << 1 << 0 << QByteArray("4800,e,8,1");
}

void TestCore::makeSettings()
{
    QFETCH(int, baudIndex);
    QFETCH(int, parityIndex);
    QFETCH(int, bitIndex);
    QFETCH(int, stopIndex);
    QFETCH(QByteArray, expected);
    CommSettingRecord s;
    s.Baudrate = MenuValues::baudrateForIndex(baudIndex);
    s.Parity = MenuValues::parityForIndex(parityIndex);
    s.Bitlength = MenuValues::bitlengthForIndex(bitIndex);
    s.Stopbit = MenuValues::stopbitForIndex(stopIndex);
    // Differs from the default port 1.
    s.Port = 3; // the port is not part of the settings text
    QCOMPARE(MakeSettings(s), expected);
}

// A parity code without a letter gives no settings text at all, not a text with a gap. The reason
// comes back through the optional second argument.
void TestCore::makeSettingsRefusesBadParity()
{
    RecordingBoxes boxes;
    CommSettingRecord s;
    // The menu yields only codes 0 to 2, so 7 can only come from a value set directly, as here.
    s.Parity = 7;
    QString failure;
    QCOMPARE(MakeSettings(s, &failure), QByteArray());
    QCOMPARE(failure, QStringLiteral("Invalid parity code 7"));
    QVERIFY(boxes.boxes.isEmpty());
}

// How the options shape a frame. bccStart counts from 1, so 2 skips the STX. etxMode 0 adds no end
// of text, 1 adds ETX and 2 adds CR LF. bccMode 0 adds no check, 1 one raw byte and 2 two hex
// digits with a CR. The check is the XOR of the bytes from the start position through the end of
// text.
void TestCore::makeSendData_data()
{
    QTest::addColumn<int>("useStx");
    QTest::addColumn<int>("bccStart");
    QTest::addColumn<int>("etxMode");
    QTest::addColumn<int>("bccMode");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("frame");
    // 43 ^ 52 ^ 43 leaves 52, and 52 ^ 03 is 51.
    QTest::newRow("CRC, one-byte BCC") << 1 << 2 << 1 << 1 << QByteArray("CRC") << hex("0243524303 51");
    // The same check value 51, now sent as the characters '5' (35) and '1' (31) and then CR.
    QTest::newRow("CRC, two digits and CR") << 1 << 2 << 1 << 2 << QByteArray("CRC") << hex("0243524303 35310D");
    // C5 ^ 03 is C6. Bit 7 must survive, so the check is a full eight bits wide.
    QTest::newRow("high check value, one byte") << 1 << 2 << 1 << 1 << QByteArray("\xC5") << hex("02C503 C6");
    QTest::newRow("high check value, two digits") << 1 << 2 << 1 << 2 << QByteArray("\xC5") << hex("02C503 43360D");
    // 52 ^ 53 ^ 03 is 02. The zero in front must be sent, or the frame would be one character
    // short.
    QTest::newRow("RS, leading zero") << 1 << 2 << 1 << 2 << QByteArray("RS") << hex("02525303 30320D");
    // The value is 0E, which gives the digit 30 and the capital letter 45.
    QTest::newRow("CEMF, digit then letter") << 1 << 2 << 1 << 2 << QByteArray("CEMF") << hex("0243454D4603 3045 0D");
    // With no text the ETX is the only byte checked, so the check equals it.
    QTest::newRow("empty command text") << 1 << 2 << 1 << 1 << QByteArray() << hex("0203 03");
    // Counting the STX as well turns 51 into 51 ^ 02, which is 53.
    QTest::newRow("check from STX on") << 1 << 1 << 1 << 1 << QByteArray("CRC") << hex("0243524303 53");
    // Without an STX the check takes in the first text byte although bccStart is 2. Starting at
    // the second byte would give 52 ^ 43 ^ 03, which is 12, and not 51.
    QTest::newRow("no STX") << 0 << 2 << 1 << 1 << QByteArray("CRC") << hex("43524303 51");
    // Both end bytes count: 52 ^ 0D is 5F, and 5F ^ 0A is 55.
    QTest::newRow("CR LF as end of text") << 1 << 2 << 2 << 1 << QByteArray("CRC") << hex("024352430D0A 55");
    QTest::newRow("no end of text") << 1 << 2 << 0 << 1 << QByteArray("CRC") << hex("02435243 52");
    QTest::newRow("no BCC") << 1 << 2 << 1 << 0 << QByteArray("CRC") << hex("0243524303");
}

void TestCore::makeSendData()
{
    QFETCH(int, useStx);
    QFETCH(int, bccStart);
    QFETCH(int, etxMode);
    QFETCH(int, bccMode);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, frame);
    FramingSettings framing;
    framing.UseSTX = quint8(useStx);
    framing.BCCStart = quint8(bccStart);
    framing.ETXMode = quint8(etxMode);
    framing.BCCMode = quint8(bccMode);
    // Compared as spaced hex so that a failure prints readable bytes in place of control
    // characters.
    QCOMPARE(MakeSendData(text, framing).toHex(' '), frame.toHex(' '));
    // Every frame built is judged good by the same options.
    QVERIFY(CheckBCC(MakeSendData(text, framing), framing));
}

// Two kinds of refusal are kept apart. A frame whose check does not fit is simply not good; one
// too short to hold a check also brings back a failure text, marked in the last column.
void TestCore::checkBCC_data()
{
    QTest::addColumn<int>("bccMode");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("good");
    QTest::addColumn<bool>("failureBox");
    QTest::newRow("mode 1 good") << 1 << hex("0243524303 51") << true << false;
    QTest::newRow("mode 1 wrong") << 1 << hex("0243524303 50") << false << false;
    // Nothing lies between the STX and the check, and the XOR over no bytes is 0, so 00 is right.
    QTest::newRow("mode 1 empty check range") << 1 << hex("02 00") << true << false;
    QTest::newRow("mode 1 empty frame") << 1 << QByteArray() << false << true;
    // One byte is enough to be judged: it is refused like any wrong check, without the failure
    // text that the empty frame brings.
    QTest::newRow("mode 1 STX alone") << 1 << hex("02") << false << false;
    QTest::newRow("mode 2 good") << 2 << hex("0243524303 35310D") << true << false;
    QTest::newRow("mode 2 high check value") << 2 << hex("02C503 43360D") << true << false;
    // The value is C6, and clearing bit 7 would make it 46. A sender that checks only seven bits
    // is refused.
    QTest::newRow("mode 2 high check value without bit 7") << 2 << hex("02C503 34360D") << false << false;
    // The digits are right, but the CR belongs to the check and a frame without it is not good.
    QTest::newRow("mode 2 no final CR") << 2 << hex("0243524303 3531") << false << false;
    // 59 ^ 03 is 5A, so the value is right and only the small letter is wrong. The literal is
    // split because the hex escape would otherwise take in the 5a that follows it.
    QTest::newRow("mode 2 small hex letter") << 2 << QByteArray("\x02Y\x03" "5a\r") << false << false;
    QTest::newRow("mode 2 capital hex letter") << 2 << QByteArray("\x02Y\x03" "5A\r") << true << false;
    // Mode 2 needs two digits. With one, whether or not a CR follows, the check cannot be read and
    // the failure text comes back.
    QTest::newRow("mode 2 one character") << 2 << QByteArray("5") << false << true;
    QTest::newRow("mode 2 one character and CR") << 2 << QByteArray("5\r") << false << true;
    // The digits are the whole frame. Nothing is left to check, and the XOR over nothing is 00.
    QTest::newRow("mode 2 two digits only") << 2 << QByteArray("00\r") << true << false;
    // The byte 50 would be wrong in mode 1, where the check is 51. Mode 0 looks at nothing, so
    // even the empty frame below is good.
    QTest::newRow("mode 0 anything") << 0 << hex("0243524303 50") << true << false;
    QTest::newRow("mode 0 empty") << 0 << QByteArray() << true << false;
}

void TestCore::checkBCC()
{
    QFETCH(int, bccMode);
    QFETCH(QByteArray, frame);
    QFETCH(bool, good);
    QFETCH(bool, failureBox);
    RecordingBoxes boxes;
    FramingSettings framing;
    // Only the mode varies; the other options keep their defaults.
    framing.BCCMode = quint8(bccMode);
    QString failure;
    QCOMPARE(CheckBCC(frame, framing, &failure), good);
    // The failure comes back for the caller's box; the check itself shows none.
    QCOMPARE(!failure.isEmpty(), failureBox);
    QVERIFY(boxes.boxes.isEmpty());
    // The failure argument is optional, and leaving it out must not change the verdict.
    QCOMPARE(CheckBCC(frame, framing), good);
}

// The catalogue is an ordered list that mixes commands with header lines, and other code may pick
// a row by its index, as the test of unconvertible text does with row 30. An entry put in or taken
// out moves every row after it.
void TestCore::catalogueOrderAndHeaders()
{
    const auto &cat = Catalogue();
    // 30 commands and 7 header lines.
    QCOMPARE(int(cat.size()), 37);
    const QList<int> headerRows{0, 6, 19, 23, 26, 29, 36};
    QList<int> found;
    for (int i = 0; i < int(cat.size()); ++i) {
        if (IsHeaderLine(cat[i].text))
            found << i;
    }
    QCOMPARE(found, headerRows);
    // The dash counts are written out because they differ from header to header and on the two
    // sides of one title. The blanks around a title count as well.
    QCOMPARE(QByteArray(cat[0].text), QByteArray(8, '-') + "Common Commands " + QByteArray(8, '-'));
    QCOMPARE(QByteArray(cat[6].text), QByteArray(6, '-') + "Motorized Series Only" + QByteArray(9, '-'));
    QCOMPARE(QByteArray(cat[19].text), QByteArray(4, '-') + "Hi-Co/Low-Co Switchable Only" + QByteArray(3, '-'));
    QCOMPARE(QByteArray(cat[23].text), QByteArray(6, '-') + "TQL-2xx/3xx Series Only" + QByteArray(4, '-'));
    QCOMPARE(QByteArray(cat[26].text), QByteArray(6, '-') + "WY-2xx Series Only" + QByteArray(9, '-'));
    QCOMPARE(QByteArray(cat[29].text), QByteArray(6, '-') + "EEPROM Control" + QByteArray(12, '-'));
    // The closing row has no title, yet it counts as a header line and so is no command.
    QCOMPARE(QByteArray(cat[36].text), QByteArray(34, '-'));
    // A header is told by a dash in the very first place: an empty text is none, and neither is
    // one with a blank before the dash.
    QVERIFY(!IsHeaderLine("Read"));
    QVERIFY(!IsHeaderLine(""));
    QVERIFY(!IsHeaderLine(" -Read"));
}

void TestCore::everyCommandToTextAndFrame_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("command");
    const QString p = QStringLiteral("12");
    struct Row { const char *entry; const char *command; };
    // Every entry gets the parameter 12 and the three initial lines. Only the commands that take a
    // parameter end in 12, and only the two write commands carry the lines, joined by the
    // separator 1F.
    const Row rows[] = {
        {"Read", "CRC"},
        {"Write (first/second/third)", "CWCFirst data\x1F" "Second data\x1FThird data"},
        {"Operation Prohibit", "CP"}, {"Reset", "RS"}, {"Status Check", "AP"},
        {"Eject Front", "CEF"}, {"Eject Rear", "CER"}, {"Eject Hold Front", "CEMF"},
        {"Eject Hold Rear", "CEMR"}, {"Card End Position :Front", "CHF"},
        {"Card End Position :Rear", "CHR"}, {"Card End Position :Inside Unit", "CHS"},
        {"Card End Position :Hold Front", "CHMF"}, {"Card End Position :Hold Rear", "CHMR"},
        {"Holding Time and Pull out Rear (time)", "CIR12"},
        {"Holding Time and Pull in Inside (time)", "CIS12"}, {"Shutter Open", "ST"},
        {"Change Coercivity Low-Co 1", "HCL"}, {"Change Coercivity Low-Co 2", "HCM"},
        {"Change Coercivity Hi-Co", "HCH"}, {"Smart Card Set", "ICS"},
        {"Smart Card Reset", "ICR"}, {"Read insert Front", "CRG"},
        {"Write insert Front (first/second/third)", "CWGFirst data\x1FSecond data\x1FThird data"},
        {"EEPROM Open (password)", "EO12"}, {"EEPROM Close", "EC"},
        {"EEPROM Read (address)", "ER12"}, {"EEPROM Write Start", "EE"},
        {"EEPROM Write (address, value)", "EW12"}, {"EEPROM Write End", "ED"},
    };
    // Guards against a row lost from this table: the 37 catalogue rows less the 7 headers.
    QCOMPARE(int(std::size(rows)), 30);
    for (const Row &row : rows)
        QTest::newRow(row.entry) << QByteArray(row.entry) << QByteArray(row.command);
}

void TestCore::everyCommandToTextAndFrame()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, command);
    // The entry is one of the catalogue's, in its place.
    bool listed = false;
    // Compares the whole text, parentheses included. MakeCommand is more lenient about blanks, so
    // a misspelt row could otherwise pass unnoticed.
    for (const CatalogueEntry &e : Catalogue())
        listed = listed || QByteArray(e.text) == entry;
    QVERIFY(listed);

    FramingSettings framing;
    // The separator is passed in from the framing settings, so the command text follows a change
    // of that setting.
    const QByteArray text = MakeCommand(entry, QStringLiteral("12"), initialWriteData, framing.DataSeparator);
    QCOMPARE(text, command);

    // The check is worked out here a second time, apart from the code under test. Starting with
    // the ETX is allowed because the order of an XOR does not matter: for RS, 03 ^ 52 ^ 53 is 02.
    quint8 check = 0x03;
    for (char c : text)
        check ^= quint8(c);
    framing.BCCMode = 1;
    QCOMPARE(MakeSendData(text, framing), "\x02" + text + "\x03" + QByteArray(1, char(check)));
    framing.BCCMode = 2;
    // number() gives small letters and no leading zero, so both are mended here: 2 becomes "02"
    // and e becomes "0E".
    QCOMPARE(MakeSendData(text, framing), "\x02" + text + "\x03" + QByteArray::number(check, 16).toUpper().rightJustified(2, '0') + "\r");
}

// What the two text boxes may hold and what becomes of it. A name that matches no command gives an
// empty result, which is how the caller can tell it from a command without data.
void TestCore::parameters_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("writeData");
    QTest::addColumn<QByteArray>("command");
    const QString w = initialWriteData;
    QTest::newRow("initial write data") << QByteArray("Write (first/second/third)") << QString() << w
                                        << QByteArray("CWCFirst data\x1FSecond data\x1FThird data");
    // An empty line inside is kept as an empty text, hence two separators in a row. The three line
    // ends after "two" are all dropped, not just the last one.
    QTest::newRow("empty lines kept inside, dropped at the end")
        << QByteArray("Write (first/second/third)") << QString()
        << QStringLiteral("one\r\n\r\ntwo\r\n\r\n\r\n") << QByteArray("CWCone\x1F\x1Ftwo");
    QTest::newRow("empty write data") << QByteArray("Write (first/second/third)") << QString() << QString()
                                      << QByteArray("CWC");
    // Every line end here is a trailing one, so nothing but the command code is left.
    QTest::newRow("only line ends") << QByteArray("Write insert Front (first/second/third)") << QString()
                                    << QStringLiteral("\r\n\r\n") << QByteArray("CWG");
    // Only the pair CR LF, in that order, is a line end. The LF CR at the end of this text is not
    // one and so is not dropped either.
    QTest::newRow("lone CR and lone LF stay") << QByteArray("Write (first/second/third)") << QString()
                                              << QStringLiteral("a\rb\nc\n\r") << QByteArray("CWCa\rb\nc\n\r");
    // The parameter goes out exactly as typed, with the blanks on both sides.
    QTest::newRow("blanks kept") << QByteArray("EEPROM Read (address)") << QStringLiteral("  0A ") << w
                                 << QByteArray("ER  0A ");
    // The parameter is not checked to be an address; any text that can be converted is sent.
    QTest::newRow("initial parameter text") << QByteArray("EEPROM Read (address)") << QStringLiteral("Prameter")
                                            << w << QByteArray("ERPrameter");
    // A missing parameter is not refused: the bare command code goes out.
    QTest::newRow("empty parameter") << QByteArray("Holding Time and Pull out Rear (time)") << QString() << w
                                     << QByteArray("CIR");
    // One character becomes the single byte E9. UTF-8 would send two bytes for it.
    QTest::newRow("Latin-1 parameter") << QByteArray("EEPROM Open (password)") << QString(QChar(0xE9)) << w
                                       << QByteArray("EO\xE9");
    QTest::newRow("parameter box unused") << QByteArray("Read") << QStringLiteral("x") << w << QByteArray("CRC");
    // Blanks before the name and between the name and the parenthesis do not matter, so the entry
    // is still found.
    QTest::newRow("blanks around the name") << QByteArray("  EEPROM Read   (address)") << QStringLiteral("1")
                                            << w << QByteArray("ER1");
    // Matching is by exact case.
    QTest::newRow("case mismatch") << QByteArray("read") << QString() << w << QByteArray();
    // Only blanks are trimmed from a name. A tab stays part of it, so nothing matches.
    QTest::newRow("tab is not a blank") << QByteArray("Read\t") << QString() << w << QByteArray();
    QTest::newRow("empty entry") << QByteArray() << QString() << w << QByteArray();
    QTest::newRow("unknown entry") << QByteArray("Format Card") << QString() << w << QByteArray();
}

void TestCore::parameters()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, parameter);
    QFETCH(QString, writeData);
    QFETCH(QByteArray, command);
    RecordingBoxes boxes;
    QCOMPARE(MakeCommand(entry, parameter, writeData, QByteArray(1, ControlCharacter::US)), command);
    QVERIFY(boxes.boxes.isEmpty());

    // The same boxes read as a request by identity give the same command text.
    for (const CatalogueEntry &known : Catalogue()) {
        // Headers are skipped since they are no commands. The names are compared without the
        // blanks and the part in parentheses, so the row with extra blanks also finds its
        // catalogue entry; for an unknown name the body is never reached.
        if (IsHeaderLine(known.text) || CommandName(known.text) != CommandName(entry))
            continue;
        CommandRequest request;
        QVERIFY(RequestFromBoxes(known, parameter, writeData, &request));
        // The request points at the catalogue's own entry. A copy with the same text would fail
        // here.
        QCOMPARE(request.entry, &known);
        QCOMPARE(CommandText(request, QByteArray(1, ControlCharacter::US)), command);
    }
}

// The euro sign has no Latin-1 byte, so the parameter cannot be sent. Both ways to a command, the
// text and the request, must refuse it with one and the same message.
void TestCore::unconvertibleBoxTextIsReported()
{
    RecordingBoxes boxes;
    // Starts as true, so that the check below proves the call has set it.
    bool converted = true;
    QString failure;
    // The returned text is the bare code, just like that of an empty parameter. Only the converted
    // flag tells the two apart, so a caller must look at it before sending.
    QCOMPARE(MakeCommand("EEPROM Open (password)", QStringLiteral("pa\u20ACs"), QString(),
                         QByteArray(1, ControlCharacter::US), &converted, &failure),
             QByteArray("EO"));
    QVERIFY(!converted);
    // The box's text comes back to the caller, who shows it; none is shown here.
    QVERIFY(boxes.boxes.isEmpty());
    // Only the ending and the code of the offending character are pinned down; the wording between
    // them may change.
    QVERIFY(failure.endsWith(QStringLiteral("\r\n Please confirm data box")));
    QVERIFY(failure.contains(QStringLiteral("U+20AC")));

    // Read as a request, the same box is refused with the same text.
    CommandRequest request;
    QString requestFailure;
    QVERIFY(!RequestFromBoxes(Catalogue()[30], QStringLiteral("pa\u20ACs"), QString(), &request, &requestFailure));
    // Confirms that index 30 used above is still the password entry, so the refusal is not that of
    // some other row.
    QCOMPARE(QByteArray(Catalogue()[30].text), QByteArray("EEPROM Open (password)"));
    QCOMPARE(requestFailure, failure);
    // A refused request names no entry, so it cannot be mistaken for one that is ready to send.
    QCOMPARE(request.entry, nullptr);
}

// The replacement runs once from left to right and never looks again at what it has put in.
void TestCore::replaceText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("expected");
    // The last CR LF becomes a separator too. Dropping line ends at the end of the write data is
    // not done here but on the way to the command text.
    QTest::newRow("CR LF to separator") << QByteArray("First data\r\nSecond data\r\n") << QByteArray("\r\n")
                                        << QByteArray("\x1F") << QByteArray("First data\x1FSecond data\x1F");
    QTest::newRow("not found") << QByteArray("abc") << QByteArray("x") << QByteArray("y") << QByteArray("abc");
    QTest::newRow("empty text") << QByteArray() << QByteArray("x") << QByteArray("y") << QByteArray();
    // Both arrays hold NULs, so lengths must be used throughout and not the end of a C string.
    QTest::newRow("NUL to code 1") << bytes({'A', 0, 'B', 0}) << bytes({0}) << bytes({1}) << bytes({'A', 1, 'B', 1});
    QTest::newRow("case matters") << QByteArray("aAa") << QByteArray("A") << QByteArray("b") << QByteArray("aba");
    // Searching the inserted text again would find another "a" each time and never end. Two
    // letters must give four.
    QTest::newRow("longer replacement not searched again")
        << QByteArray("aa") << QByteArray("a") << QByteArray("aa") << QByteArray("aaaa");
    // Text and result are the same, so what matters is that the call comes back at all.
    QTest::newRow("same length containing the search")
        << QByteArray("ab") << QByteArray("a") << QByteArray("a") << QByteArray("ab");
    // The lengths shrink from five to three, and the search must go on at the right place after
    // the first, shorter replacement.
    QTest::newRow("shorter replacement") << QByteArray("xxyxx") << QByteArray("xx") << QByteArray("z")
                                         << QByteArray("zyz");
    // An empty search text could be said to match everywhere; here it matches nothing and the text
    // comes back unchanged.
    QTest::newRow("empty search") << QByteArray("abc") << QByteArray() << QByteArray("y") << QByteArray("abc");
    QTest::newRow("empty replacement") << QByteArray("a-b-c") << QByteArray("-") << QByteArray()
                                       << QByteArray("abc");
}

void TestCore::replaceText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, search);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, expected);
    QCOMPARE(ReplaceText(text, search, replacement), expected);
}

// HEX writes two capital digits for each byte. ASCII keeps the text but puts code 01 in place of
// each CR and NUL. The mode name must match exactly.
void TestCore::convertCode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray frame = hex("024352430351");
    // One blank stands between bytes and none after the last.
    QTest::newRow("HEX frame") << frame << QByteArray("HEX") << QByteArray("02 43 52 43 03 51");
    QTest::newRow("HEX FF") << bytes({255}) << QByteArray("HEX") << QByteArray("FF");
    // Values below 10 hex keep their leading zero, so each byte takes two digits.
    QTest::newRow("HEX LF") << bytes({10}) << QByteArray("HEX") << QByteArray("0A");
    QTest::newRow("HEX NUL") << bytes({0}) << QByteArray("HEX") << QByteArray("00");
    QTest::newRow("HEX empty") << QByteArray() << QByteArray("HEX") << QByteArray();
    // Only the CR is replaced; the LF stays and still breaks the line.
    QTest::newRow("ASCII CR LF") << QByteArray("ABC\r\n") << QByteArray("ASCII") << QByteArray("ABC\x01\n");
    // Other control codes, such as 02 and 03 here, pass through.
    QTest::newRow("ASCII frame unchanged") << frame << QByteArray("ASCII") << frame;
    // Each NUL is replaced on its own, also two in a row, and bytes from 7F up are left as they
    // are.
    QTest::newRow("ASCII NULs") << bytes({0, 'x', 0, 0, 0x7F, 0xFF}) << QByteArray("ASCII")
                                << bytes({1, 'x', 1, 1, 0x7F, 0xFF});
    // An unknown mode gives an empty result and not the unconverted text.
    QTest::newRow("small letters") << frame << QByteArray("hex") << QByteArray();
    QTest::newRow("ASCII and a blank") << frame << QByteArray("ASCII ") << QByteArray();
    QTest::newRow("empty mode") << frame << QByteArray() << QByteArray();
}

void TestCore::convertCode()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, expected);
    QCOMPARE(ConvertCode(text, mode), expected);
}

void TestCore::longTexts()
{
    // Lengths beyond 16 bits work like any other.
    RecordingBoxes boxes;
    QByteArray text(100000, 'A');
    text[50000] = 'B';
    FramingSettings framing;
    const QByteArray frame = MakeSendData(text, framing);
    // The 100,000 text bytes with STX, ETX and a one-byte check.
    QCOMPARE(frame.size(), 100003);
    // 41 ^ 42 is 03, and 03 ^ 03 is 0, so the check byte is 00 here.
    QCOMPARE(quint8(frame.back()), quint8('A' ^ 'B' ^ 0x03)); // 99,999 A's leave one
    QVERIFY(CheckBCC(frame, framing));
    QByteArray damaged = frame;
    // An A becomes C, which changes the XOR by 41 ^ 43, that is 02. A damage that changed the same
    // bit in two bytes would cancel out, so a single byte is altered.
    damaged[70000] = 'C';
    QVERIFY(!CheckBCC(damaged, framing));
    framing.BCCMode = 2;
    QVERIFY(CheckBCC(MakeSendData(text, framing), framing));

    QByteArray block(100000, '\0');
    const QByteArray hexText = ConvertCode(block, "HEX");
    // Three characters for each byte, two digits and a blank, less the blank that the last byte
    // does not have: 299,999.
    QCOMPARE(hexText.size(), 100000 * 3 - 1);
    QVERIFY(hexText.startsWith("00 00") && hexText.endsWith("00 00"));
    QCOMPARE(ConvertCode(block, "ASCII"), QByteArray(100000, '\x01'));

    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines += "abc\r\n";
    // Each line of five bytes shrinks to four, "abc" and the separator, so 100,000 bytes become
    // 80,000.
    QCOMPARE(ReplaceText(lines, "\r\n", "\x1F").size(), 20000 * 4);
    QVERIFY(boxes.boxes.isEmpty());
}

// The message line rendered from a step's result, byte for byte.
void TestCore::messageLineOfResult_data()
{
    using O = ExchangeResult::Outcome;
    // The enum values travel as int, which the data table can hold without a registered type; the
    // test turns them back.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("messageLine");

    const auto row = [](const char *name, O outcome, bool ok, const char *reason, const char *status,
                        const char *line) {
        // The step matters for the message line. NAK to every attempt belongs to sending a command
        // and has no failure prefix there; the last row of this table shows the same outcome at
        // another step, where the prefix appears.
        const ExchangeResult::Step step =
            outcome == O::NakOverflow ? ExchangeResult::Step::Command : ExchangeResult::Step::DataFrame;
        QTest::newRow(name) << int(step) << int(outcome) << ok << QString::fromLatin1(reason) << QString::fromLatin1(status)
                            << QString::fromLatin1(line);
    };
    row("success", O::Ok, true, "", "Command and response OK", "Status : Command and response OK");
    // A failure adds its prefix only to the message line; the status text stays bare. Two blanks
    // follow the full stop.
    row("no answer", O::NoResponse, false, "", "No response", "Status : Communication error.  No response");
    row("NAK", O::Nak, false, "", "[NAK] Received", "Status : Communication error.  [NAK] Received");
    row("CAN", O::Can, false, "", "[CAN] Received", "Status : Communication error.  [CAN] Received");
    row("DLE", O::Dle, false, "", "[DLE] Received", "Status : Communication error.  [DLE] Received");
    row("NAK to every attempt: no failure prefix", O::NakOverflow, false, "",
        "Communication Data Error. Data send overflow.\r\n[NAK] Received",
        "Status : Communication Data Error. Data send overflow.\r\n[NAK] Received");
    row("bad frames", O::BccOverflow, false, "", "Communication Data Error\r\nNAK send overflow",
        "Status : Communication error.  Communication Data Error\r\nNAK send overflow");
    row("unexpected", O::Unexpected, false, "", "Unexpected response",
        "Status : Communication error.  Unexpected response");
    // The status has no wording of its own for this outcome and shows the one for an unexpected
    // answer.
    row("no STX: no success text", O::NoStx, false, "", "Unexpected response",
        "Status : Communication error.  Unexpected response");
    row("a bad frame without STX framing: no success text", O::BccFailed, false, "", "Unexpected response",
        "Status : Communication error.  Unexpected response");
    // The reason is set but appears in neither text. For a send error only the fixed wording is
    // shown.
    row("send error", O::SendError, false, "the port is closed", "Send error",
        "Status : Communication error.  Send error");
    // Here the reason itself is the status text, so an empty reason would leave nothing to show.
    row("aborted: the reason", O::Aborted, false, "Port closed", "Port closed",
        "Status : Communication error.  Port closed");
    row("lost: the reason", O::Lost, false, "Lost /dev/ttyUSB0: gone", "Lost /dev/ttyUSB0: gone",
        "Status : Communication error.  Lost /dev/ttyUSB0: gone");
    // The same outcome at the command step, in the next row, keeps the status text but gives an
    // empty message line.
    row("a run-time error: its description", O::Failed, false, "write failed", "write failed",
        "Status : Communication error.  write failed");
    // A run-time error that ended a command transaction leaves the line alone.
    QTest::newRow("a command's run-time error: no line")
        << int(ExchangeResult::Step::Command) << int(O::Failed) << false << u"write failed"_s << u"write failed"_s
        << QString();
    // The unit's own steps show the text that StatusText holds, whoever set it.
    QTest::newRow("the unit's EOT after a failure") << int(ExchangeResult::Step::UnitEot) << int(O::NakOverflow)
                                                    << false << QString() << u"Communication Data Error. Data send overflow.\r\n[NAK] Received"_s
                                                    << u"Status : Communication error.  Communication Data Error. Data send overflow.\r\n[NAK] Received"_s;
}

// Why a command did not go out, and a response code's meaning in StatusText.
void TestCore::statusTexts_data()
{
    // A row sets either a refusal or a meaning and leaves the other at None. The test builds its
    // result from whichever is set.
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("meaning");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("messageLine");

    using R = ExchangeResult::Refusal;
    using M = ResponseMeaning;
    QTest::newRow("the unit sending") << int(R::UnitSending) << int(M::None)
                                      << u"Command not sent: the unit is sending a block"_s
                                      << u"Status : Communication error.  Command not sent: the unit is sending a block"_s;
    QTest::newRow("an exchange under way")
        << int(R::ExchangeUnderWay) << int(M::None) << u"Command not sent: an exchange with the unit is under way"_s
        << u"Status : Communication error.  Command not sent: an exchange with the unit is under way"_s;
    // A meaning belongs to a frame that passed, so its message line is the status text after
    // "Status : ", without the failure prefix.
    const auto meaning = [](const char *name, M value, const char *text) {
        QTest::newRow(name) << int(R::None) << int(value) << QString::fromLatin1(text)
                            << u"Status : "_s + QString::fromLatin1(text);
    };
    meaning("DR", M::Read, "Read response");
    meaning("DW", M::WriteVerify, "Write verify response");
    meaning("DH", M::CardHolding, "Card holding event response");
    meaning("DA", M::UnitStatus, "Unit status response");
    meaning("DE", M::EepromData, "EEPROM Data response");
}

void TestCore::statusTexts()
{
    QFETCH(int, refusal);
    QFETCH(int, meaning);

    ExchangeResult result;
    if (refusal != int(ExchangeResult::Refusal::None)) {
        // A refused command: its own line, a failure.
        result.step = ExchangeResult::Step::Command;
        result.outcome = ExchangeResult::Outcome::CannotSend;
        result.refusal = ExchangeResult::Refusal(refusal);
        // Derived from the fields set above, so it has to come after them.
        result.status = StatusOf(result);
    } else {
        // A data frame that passed, its code's meaning in StatusText.
        result.step = ExchangeResult::Step::DataFrame;
        result.ok = true;
        // The status is set directly here: it is the meaning of the frame's code, which the
        // outcome alone does not tell.
        result.status = ExchangeResult::Status::ofMeaning(ResponseMeaning(meaning));
    }
    // QTEST compares with the column of that name in the current row, so the name must match the
    // one given to addColumn.
    QTEST(MessageTexts::statusText(result.status), "statusText");
    QTEST(MessageTexts::messageLine(result), "messageLine");
}

void TestCore::messageLineOfResult()
{
    QFETCH(int, step);
    QFETCH(int, outcome);
    QFETCH(bool, ok);
    QFETCH(QString, reason);

    ExchangeResult result;
    result.step = ExchangeResult::Step(step);
    result.outcome = ExchangeResult::Outcome(outcome);
    result.ok = ok;
    result.reason = reason;
    // StatusOf reads the outcome and the reason, so it must run once the result is filled in. Done
    // earlier, it would describe an empty result.
    result.status = StatusOf(result);
    QTEST(MessageTexts::statusText(result.status), "statusText");
    QTEST(MessageTexts::messageLine(result), "messageLine");
}

void TestCore::portTexts()
{
    QCOMPARE(QString::fromLatin1(MessageTexts::PortClosedStatus), QStringLiteral("Comm port status : closed"));
    // The port number and the settings text are put in as given. The line break is CR LF here,
    // while the window's label is expected to show a bare LF in the start-up test.
    QCOMPARE(MessageTexts::portOpenedStatus(2, "9600,n,8,1"),
             QStringLiteral("Comm port status : opened\r\nComm 2 : 9600,n,8,1"));
    QCOMPARE(MessageTexts::portOpenComplete(), QStringLiteral("Comm port open complete"));
    QCOMPARE(MessageTexts::portSettingError(QStringLiteral("busy")), QStringLiteral("Comm port setting error : busy"));
    QCOMPARE(QString::fromLatin1(MessageTexts::StartupMessage),
             QStringLiteral("Message : Please open communication port on pull down menu."));
}

// Nothing here opens a window, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
