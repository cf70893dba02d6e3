// The simulated unit without a line: its model's commands, its framing, the
// fault texts, the control lines and the line settings.

#include "core/catalogue.h"
#include "core/controlcharacters.h"
#include "sim/faultscript.h"
#include "sim/hostblocks.h"
#include "sim/simulatedunit.h"
#include "sim/unitcontrol.h"
#include "sim/unitframe.h"
#include "sim/unitlinesettings.h"
#include "sim/unitmodel.h"
#include "sim/unitprotocol.h"
#include "sim/unitstate.h"
#include "sim/unittranscript.h"

#include <QtTest>

namespace {

// The separator between the track fields of a write command and of a read answer: one byte 0x1F,
// built with the count-and-character constructor. As a named value it also keeps the byte out of
// the string literals, where a hex escape would swallow hex digits that follow it.
const QByteArray sep(1, 0x1F);

// Gives each caller its own model, built from a default UnitConfig, so no row sees what another
// row did to the card or the EEPROM. The rows rely on those defaults: a card inside, the shutter
// closed, and a password that "EO0000" matches.
UnitModel sampleModel()
{
    const UnitConfig config;
    return UnitModel(config.tracks, config.password, config.cardInside);
}

// The text a read returns from an untouched card: the three default tracks in order with a
// separator between them and none at the end. It is taken from UnitConfig and not spelled out, so
// a change of the default tracks does not break the read rows.
QByteArray sampleTracks()
{
    const UnitConfig config;
    return config.tracks[0] + sep + config.tracks[1] + sep + config.tracks[2];
}

// One block of the host and what the unit answers to it (its blocks joined).
struct ProtocolStep {
    // Empty bytes in the unit field mean that the unit must stay silent after this host block; the
    // test compares them like any other answer.
    QByteArray host;
    QByteArray unit;
};
using ProtocolSteps = QList<ProtocolStep>;

} // namespace

// QTest::addColumn and QFETCH carry their values through QVariant, so the list type has to be
// known to the meta-type system. The macro specialises a Qt template and must therefore stand at
// global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(ProtocolSteps)

class TestSim : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test
    // itself: it fills the table for the slot of the same name, which then runs once for each row.
    // A renamed test must take its _data slot along, or it loses its rows.
    void modelCommands_data();
    void modelCommands();
    void catalogueCommandsKnown();
    void holdingTimeEnds_data();
    void holdingTimeEnds();
    void refusedWriteChangesNothing();
    void controlActions();

    void framesBuilt_data();
    void framesBuilt();
    void framesChecked_data();
    void framesChecked();
    void hostBlocksToldApart_data();
    void hostBlocksToldApart();

    void exchangeEnds_data();
    void exchangeEnds();

    void faultTexts_data();
    void faultTexts();
    void faultsArmed_data();
    void faultsArmed();

    void controlLines_data();
    void controlLines();

    void lineSettings_data();
    void lineSettings();
    void transcriptFormat();
    void transcriptIsBoundedInBytes();
};

// Each row runs the commands before it (each must be carried out, with or
// without data), then the command, and compares what the unit sends back.
void TestSim::modelCommands_data()
{
    // The columns are matched by name and type in QFETCH, and the values of a row by position, so
    // the order here must agree with the order of every row below.
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("data");

    const QByteArrayList none;
    // The default texts of tracks 2 and 3, for the rows in which a write leaves one of them alone
    // and the unit reports the old text in its answer.
    const QByteArray t2 = UnitConfig().tracks[1];
    const QByteArray t3 = UnitConfig().tracks[2];

    // Reading and writing
    QTest::newRow("Read") << none << QByteArray("CRC") << true << QByteArray("DR") << sampleTracks();
    QTest::newRow("Read insert Front") << none << QByteArray("CRG") << true << QByteArray("DR") << sampleTracks();
    // CEF brings the card to the front. CRG takes it in from there and reads it, while CRC, in the
    // next row, answers E03 from the same position.
    QTest::newRow("Read insert Front takes the card at the front")
        << QByteArrayList{"CEF"} << QByteArray("CRG") << true << QByteArray("DR") << sampleTracks();
    QTest::newRow("Read with the card at the front") << QByteArrayList{"CEF"} << QByteArray("CRC") << true
                                                     << QByteArray("DA") << QByteArray("E03");
    QTest::newRow("Read without a card") << QByteArrayList{"CER"} << QByteArray("CRC") << true << QByteArray("DA")
                                         << QByteArray("E03");
    QTest::newRow("Write three tracks") << none << QByteArray("CWCA" + sep + "B" + sep + "C") << true
                                        << QByteArray("DW") << QByteArray("A" + sep + "B" + sep + "C");
    // A write with fewer fields than tracks touches the first ones and keeps the rest. The answer
    // still carries three fields: "first", then the old tracks 2 and 3.
    QTest::newRow("Write one track keeps the others") << none << QByteArray("CWCfirst") << true << QByteArray("DW")
                                                      << QByteArray("first" + sep + t2 + sep + t3);
    // Two separators in a row make an empty second field, which means "leave this track" and not
    // "erase it". X goes to track 1, Z to track 3, and track 2 comes back with its old text.
    QTest::newRow("Write with an empty field skips its track")
        << none << QByteArray("CWGX" + sep + sep + "Z") << true << QByteArray("DW")
        << QByteArray("X" + sep + t2 + sep + "Z");
    QTest::newRow("Read after Write") << QByteArrayList{"CWCnew1" + sep + "new2"} << QByteArray("CRC") << true
                                      << QByteArray("DR") << QByteArray("new1" + sep + "new2" + sep + t3);
    QTest::newRow("Write without data") << none << QByteArray("CWC") << true << QByteArray("DA") << QByteArray("E02");
    QTest::newRow("Write four fields") << none << QByteArray("CWC1" + sep + "2" + sep + "3" + sep + "4") << true
                                       << QByteArray("DA") << QByteArray("E02");
    // The leading separator leaves field 1 empty, so the 41 digits fall to track 2, which cannot
    // hold that many.
    QTest::newRow("Write too long for track 2") << none << QByteArray("CWC" + sep + QByteArray(41, '5')) << true
                                                << QByteArray("DA") << QByteArray("E02");
    // The literal is split after \x03 because a hex escape takes every hex digit that follows, and
    // "cd" would otherwise become part of the escape.
    QTest::newRow("Write a control character") << none << QByteArray("CWCab\x03" "cd") << true << QByteArray("DA")
                                               << QByteArray("E02");
    QTest::newRow("Write without a card") << QByteArrayList{"CER"} << QByteArray("CWCx") << true << QByteArray("DA")
                                          << QByteArray("E03");

    // Status and the card's way through the unit
    QTest::newRow("Status Check at start") << none << QByteArray("AP") << true << QByteArray("DA")
                                           << QByteArray("S22HC000");
    QTest::newRow("Eject Front") << QByteArrayList{"CEF"} << QByteArray("AP") << true << QByteArray("DA")
                                 << QByteArray("S12HC000");
    QTest::newRow("Eject Rear") << QByteArrayList{"CER"} << QByteArray("AP") << true << QByteArray("DA")
                                << QByteArray("S02HC000");
    QTest::newRow("Eject Hold Front") << QByteArrayList{"CEMF"} << QByteArray("AP") << true << QByteArray("DA")
                                      << QByteArray("S32HC000");
    QTest::newRow("Eject Hold Rear") << QByteArrayList{"CEMR"} << QByteArray("AP") << true << QByteArray("DA")
                                     << QByteArray("S42HC000");
    // A card ejected at the rear has left the unit, so the second eject finds nothing to move. The
    // rows that need a unit without a card use CER for this.
    QTest::newRow("Eject without a card") << QByteArrayList{"CER"} << QByteArray("CEF") << true << QByteArray("DA")
                                          << QByteArray("E03");
    // A command that is carried out and has nothing to report gives hasData false with code and
    // data empty, so no data frame is due. A refusal, in contrast, comes as data: code DA with an
    // E text.
    QTest::newRow("Eject answers ACK alone") << none << QByteArray("CEF") << false << QByteArray() << QByteArray();
    // CHR alone does not move the card; it sets where the card goes after the next read or write.
    // Both position digits are 0 after CRC, whereas a plain CER gives S02, with the end position
    // still inside.
    QTest::newRow("End position Rear after Read") << QByteArrayList{"CHR", "CRC"} << QByteArray("AP") << true
                                                  << QByteArray("DA") << QByteArray("S00HC000");
    QTest::newRow("End position Front") << QByteArrayList{"CHF", "CRC"} << QByteArray("AP") << true
                                        << QByteArray("DA") << QByteArray("S11HC000");
    // CHMF sets Hold Front first so that CHS has something to undo: the later setting wins and the
    // read leaves the card inside.
    QTest::newRow("End position Inside") << QByteArrayList{"CHMF", "CHS", "CRC"} << QByteArray("AP") << true
                                         << QByteArray("DA") << QByteArray("S22HC000");
    QTest::newRow("End position Hold Front after Write") << QByteArrayList{"CHMF", "CWCx"} << QByteArray("AP")
                                                         << true << QByteArray("DA") << QByteArray("S33HC000");
    QTest::newRow("End position Hold Rear") << QByteArrayList{"CHMR", "CRC"} << QByteArray("AP") << true
                                            << QByteArray("DA") << QByteArray("S44HC000");
    QTest::newRow("Shutter Open") << QByteArrayList{"ST"} << QByteArray("AP") << true << QByteArray("DA")
                                  << QByteArray("S22HO000");

    // Holding times
    QTest::newRow("Holding time holds at the front") << QByteArrayList{"CIR5"} << QByteArray("AP") << true
                                                     << QByteArray("DA") << QByteArray("S32HC000");
    QTest::newRow("Holding time with tenths") << none << QByteArray("CIS2.5") << false << QByteArray()
                                              << QByteArray();
    // The top of the accepted range. One digit more before the point, as in CIR100 below, is
    // refused, and so is a second decimal.
    QTest::newRow("Holding time of 99.9 s") << none << QByteArray("CIR99.9") << false << QByteArray() << QByteArray();
    QTest::newRow("Holding time missing") << none << QByteArray("CIR") << true << QByteArray("DA") << QByteArray("E02");
    QTest::newRow("Holding time zero") << none << QByteArray("CIS0") << true << QByteArray("DA") << QByteArray("E02");
    QTest::newRow("Holding time not a number") << none << QByteArray("CIStime") << true << QByteArray("DA")
                                               << QByteArray("E02");
    QTest::newRow("Holding time of three digits") << none << QByteArray("CIR100") << true << QByteArray("DA")
                                                  << QByteArray("E02");
    QTest::newRow("Holding time with two decimals") << none << QByteArray("CIR1.25") << true << QByteArray("DA")
                                                    << QByteArray("E02");
    QTest::newRow("Holding time with a blank") << none << QByteArray("CIR 5") << true << QByteArray("DA")
                                               << QByteArray("E02");
    QTest::newRow("Holding time without a card") << QByteArrayList{"CER"} << QByteArray("CIR5") << true
                                                 << QByteArray("DA") << QByteArray("E03");

    // Coercivity and smart card
    QTest::newRow("Coercivity Low-Co 1") << QByteArrayList{"HCL"} << QByteArray("AP") << true << QByteArray("DA")
                                         << QByteArray("S22LC000");
    QTest::newRow("Coercivity Low-Co 2") << QByteArrayList{"HCM"} << QByteArray("AP") << true << QByteArray("DA")
                                         << QByteArray("S22MC000");
    QTest::newRow("Coercivity Hi-Co") << QByteArrayList{"HCL", "HCH"} << QByteArray("AP") << true
                                      << QByteArray("DA") << QByteArray("S22HC000");
    QTest::newRow("Smart Card Set") << QByteArrayList{"ICS"} << QByteArray("AP") << true << QByteArray("DA")
                                    << QByteArray("S22HC001");
    QTest::newRow("Smart Card Reset") << QByteArrayList{"ICS"} << QByteArray("ICR") << true << QByteArray("DR")
                                      << QByteArray(UnitModel::SmartCardResetAnswer);
    QTest::newRow("Smart Card Reset before Set") << none << QByteArray("ICR") << true << QByteArray("DA")
                                                 << QByteArray("E08");
    // The eject takes the card from its place inside, and the smart card setting goes with it, so
    // a reset needs a new ICS first. The answer is E08, the same as when ICS was never sent.
    QTest::newRow("Smart Card Reset after an eject") << QByteArrayList{"ICS", "CEF"} << QByteArray("ICR") << true
                                                     << QByteArray("DA") << QByteArray("E08");
    QTest::newRow("Smart Card Set without a card") << QByteArrayList{"CER"} << QByteArray("ICS") << true
                                                   << QByteArray("DA") << QByteArray("E03");

    // Operation Prohibit and Reset
    QTest::newRow("Prohibit refuses Read") << QByteArrayList{"CP"} << QByteArray("CRC") << true << QByteArray("DA")
                                           << QByteArray("E04");
    QTest::newRow("Prohibit refuses an eject") << QByteArrayList{"CP"} << QByteArray("CEF") << true
                                               << QByteArray("DA") << QByteArray("E04");
    QTest::newRow("Prohibit refuses coercivity") << QByteArrayList{"CP"} << QByteArray("HCL") << true
                                                 << QByteArray("DA") << QByteArray("E04");
    QTest::newRow("Prohibit shows in the status") << QByteArrayList{"CP"} << QByteArray("AP") << true
                                                  << QByteArray("DA") << QByteArray("S22HC010");
    // Prohibit refuses the card commands tried above, but opening and reading the EEPROM go on.
    // Here EO0000 must succeed as a preparing step before ER00 is tried.
    QTest::newRow("Prohibit leaves the EEPROM") << QByteArrayList{"CP", "EO0000"} << QByteArray("ER00") << true
                                                << QByteArray("DE") << QByteArray("00,FF");
    // RS has to get through while Prohibit is on, since it is used here to lift it. The preparing
    // steps fail the test if RS is refused.
    QTest::newRow("Reset ends Prohibit") << QByteArrayList{"CP", "RS"} << QByteArray("CRC") << true
                                         << QByteArray("DR") << sampleTracks();
    // Each step before RS changes a different character of the status: ST the shutter, HCL the
    // coercivity, CHMR the end position, EO0000 the EEPROM digit, ICS the last digit. One AP can
    // therefore show that RS puts all five back.
    QTest::newRow("Reset back to defaults") << QByteArrayList{"ST", "HCL", "CHMR", "EO0000", "ICS", "RS"}
                                            << QByteArray("AP") << true << QByteArray("DA") << QByteArray("S22HC000");

    // EEPROM
    QTest::newRow("EEPROM Open") << QByteArrayList{"EO0000"} << QByteArray("AP") << true << QByteArray("DA")
                                 << QByteArray("S22HC100");
    QTest::newRow("EEPROM Open with a wrong password") << none << QByteArray("EO1234") << true << QByteArray("DA")
                                                       << QByteArray("E07");
    QTest::newRow("EEPROM Open without a password") << none << QByteArray("EO") << true << QByteArray("DA")
                                                    << QByteArray("E07");
    QTest::newRow("EEPROM Read when closed") << none << QByteArray("ER00") << true << QByteArray("DA")
                                             << QByteArray("E05");
    QTest::newRow("EEPROM Read an erased byte") << QByteArrayList{"EO0000"} << QByteArray("ER7F") << true
                                                << QByteArray("DE") << QByteArray("7F,FF");
    // The address may come in small letters, but the answer writes it in capitals: "ab" is sent
    // and "AB,FF" returned, with FF as the value of a byte not yet written.
    QTest::newRow("EEPROM Read small hex") << QByteArrayList{"EO0000"} << QByteArray("ERab") << true
                                           << QByteArray("DE") << QByteArray("AB,FF");
    QTest::newRow("EEPROM Read three digits") << QByteArrayList{"EO0000"} << QByteArray("ER100") << true
                                              << QByteArray("DA") << QByteArray("E02");
    QTest::newRow("EEPROM Read not hex") << QByteArrayList{"EO0000"} << QByteArray("ERG1") << true
                                         << QByteArray("DA") << QByteArray("E02");
    // This is the hint text sent as it stands, in place of a real address. The code ER is known,
    // so the complaint is about the parameter (E02) and not about the command (E01).
    QTest::newRow("EEPROM Read the catalogue's hint text") << QByteArrayList{"EO0000"} << QByteArray("ERPrameter")
                                                           << true << QByteArray("DA") << QByteArray("E02");
    // The whole order of a write: open, Write Start, write, Write End. The byte is read after ED,
    // so the row also shows that ending the write mode keeps what was written and leaves the
    // EEPROM open for reading.
    QTest::newRow("EEPROM Write and read back") << QByteArrayList{"EO0000", "EE", "EW10,5A", "ED"}
                                                << QByteArray("ER10") << true << QByteArray("DE")
                                                << QByteArray("10,5A");
    QTest::newRow("EEPROM Write at the last address") << QByteArrayList{"EO0000", "EE", "EWFF,00"}
                                                      << QByteArray("ERFF") << true << QByteArray("DE")
                                                      << QByteArray("FF,00");
    QTest::newRow("EEPROM Write without Write Start") << QByteArrayList{"EO0000"} << QByteArray("EW10,5A") << true
                                                      << QByteArray("DA") << QByteArray("E06");
    QTest::newRow("EEPROM Write after Write End") << QByteArrayList{"EO0000", "EE", "ED"} << QByteArray("EW10,5A")
                                                  << true << QByteArray("DA") << QByteArray("E06");
    // EC closes the EEPROM while the write mode is on. The answer is E05 for closed and not E06
    // for a missing Write Start, so a closed EEPROM takes precedence.
    QTest::newRow("EEPROM Write when closed") << QByteArrayList{"EO0000", "EE", "EC"} << QByteArray("EW10,5A")
                                              << true << QByteArray("DA") << QByteArray("E05");
    QTest::newRow("EEPROM Write without a comma") << QByteArrayList{"EO0000", "EE"} << QByteArray("EW105A") << true
                                                  << QByteArray("DA") << QByteArray("E02");
    QTest::newRow("EEPROM Write a three-digit value") << QByteArrayList{"EO0000", "EE"} << QByteArray("EW10,100")
                                                      << true << QByteArray("DA") << QByteArray("E02");
    QTest::newRow("EEPROM Write Start when closed") << none << QByteArray("EE") << true << QByteArray("DA")
                                                    << QByteArray("E05");
    QTest::newRow("EEPROM writing shows in the status") << QByteArrayList{"EO0000", "EE"} << QByteArray("AP")
                                                        << true << QByteArray("DA") << QByteArray("S22HC200");
    QTest::newRow("EEPROM Close") << QByteArrayList{"EO0000", "EC"} << QByteArray("ER00") << true << QByteArray("DA")
                                  << QByteArray("E05");

    // What the unit cannot make sense of
    QTest::newRow("unknown code") << none << QByteArray("XYZ") << true << QByteArray("DA") << QByteArray("E01");
    QTest::newRow("empty command") << none << QByteArray() << true << QByteArray("DA") << QByteArray("E01");
    // Codes are compared as written, so small letters make an unknown code. Hex addresses are more
    // lenient, as the "ERab" row shows.
    QTest::newRow("code in small letters") << none << QByteArray("crc") << true << QByteArray("DA")
                                           << QByteArray("E01");
    // The first three letters are a known code, and the X left over is taken as a parameter that
    // CRC does not have. That gives E02, where an unknown code gives E01.
    QTest::newRow("parameter for a command without one") << none << QByteArray("CRCX") << true << QByteArray("DA")
                                                         << QByteArray("E02");
}

void TestSim::modelCommands()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, command);
    QFETCH(bool, hasData);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, data);

    // A fresh model for each row, so the preparing steps start from the defaults and the rows may
    // run in any order or alone.
    UnitModel model = sampleModel();
    for (const QByteArray &step : before) {
        const UnitAnswer answer = model.execute(step, 0);
        // A refusal is recognised by both parts, code DA and data that begins with E. The code is
        // needed because track data under DR may begin with E too, and the letter is needed
        // because a status answer is also sent as DA but begins with S.
        QVERIFY2(answer.code != "DA" || !answer.data.startsWith('E'), step.constData());
    }
    const UnitAnswer answer = model.execute(command, 0);
    QCOMPARE(answer.hasData, hasData);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.data, data);
}

void TestSim::catalogueCommandsKnown()
{
    // Every command of the tool's list, with a parameter of the kind its hint
    // asks for, is known to the unit and its parameter taken (a fresh unit may
    // still refuse it for its state, such as a closed EEPROM).
    int commands = 0;
    for (const CatalogueEntry &entry : Catalogue()) {
        const QByteArray text(entry.text);
        // Headings in the list carry no command, so they are skipped and not counted.
        if (IsHeaderLine(text))
            continue;
        QString parameter;
        // The hint in the command's text decides the parameter. "(address, value)" and "(address)"
        // cannot be mixed up, because the closing bracket is part of the text searched for. An
        // entry with no known hint keeps an empty parameter.
        if (text.contains("(time)"))
            parameter = QStringLiteral("2.5");
        else if (text.contains("(password)"))
            parameter = QStringLiteral("0000");
        else if (text.contains("(address, value)"))
            parameter = QStringLiteral("10,5A");
        else if (text.contains("(address)"))
            parameter = QStringLiteral("10");
        // Three lines, one for each track that a write can carry. A fourth would run into E02, as
        // the row with four fields shows.
        const QString writeData = QStringLiteral("First data\r\nSecond data\r\nThird data\r\n");
        const QByteArray command = MakeCommand(text, parameter, writeData, QByteArray(1, ControlCharacter::US));
        UnitModel model = sampleModel();
        const UnitAnswer answer = model.execute(command, 0);
        // E01 and E02 are the answers that blame the command or its parameter. Other refusals
        // pass: ER on a fresh model gives E05, for instance, because the EEPROM is still closed.
        QVERIFY2(answer.data != "E01" && answer.data != "E02", command.constData());
        ++commands;
    }
    // Without this an empty list, or one with nothing but headings, would pass the loop without a
    // single check.
    QVERIFY(commands > 0);
}

void TestSim::holdingTimeEnds_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<char>("position");

    // The two commands hold the card alike and differ in where it goes afterwards: CIR lets it out
    // at the rear (0), CIS takes it back inside (2).
    QTest::newRow("Pull out Rear") << QByteArray("CIR2.5") << '0';
    QTest::newRow("Pull in Inside") << QByteArray("CIS2.5") << '2';
}

void TestSim::holdingTimeEnds()
{
    QFETCH(QByteArray, command);
    QFETCH(char, position);

    UnitModel model = sampleModel();
    QCOMPARE(model.execute(command, 1000).hasData, false);
    // The deadline is absolute: the command came at 1000 ms and 2.5 s are 2500 ms, which makes
    // 3500. The start is not 0 so that a deadline counted from zero would be noticed.
    QCOMPARE(model.holdDeadlineMs(), qint64(3500));
    // The boundary is tested from both sides. At 3499 the card is still held and reports 3; at
    // 3500, the deadline itself, tick returns true and the position has changed.
    QVERIFY(!model.tick(3499));
    QCOMPARE(model.holdingEventData(), QByteArray("3"));
    QVERIFY(model.tick(3500));
    QCOMPARE(model.holdingEventData(), QByteArray(1, position));
    // A deadline of -1 means that no holding time is running.
    QCOMPARE(model.holdDeadlineMs(), qint64(-1));
    QVERIFY(!model.tick(10000)); // it ends once

    // A card taken from the holding place ends the holding time.
    UnitModel taken = sampleModel();
    taken.execute(command, 0);
    // The time asked for below, 10000 ms, lies well past the 2500 ms of the command, so tick would
    // return true if removing the card had left the deadline in place.
    QVERIFY(taken.removeCard());
    QVERIFY(!taken.tick(10000));
}

void TestSim::refusedWriteChangesNothing()
{
    // A write with one bad field leaves every track as it was.
    UnitModel model = sampleModel();
    // The good field stands first on purpose. A model that wrote field by field would already have
    // stored "good" on track 1 before it met the 41 characters for track 2, and the read below
    // would show it.
    const QByteArray bad = "CWCgood" + sep + QByteArray(41, '2');
    QCOMPARE(model.execute(bad, 0).data, QByteArray("E02"));
    QCOMPARE(model.execute("CRC", 0).data, sampleTracks());
}

void TestSim::controlActions()
{
    UnitModel model = sampleModel();
    QString reason;
    // The actions a person does by hand refuse what is impossible and put the cause into the
    // reason. The pointer may be left out, as the calls without an argument show.
    QVERIFY(!model.insertCard(&reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(model.removeCard());
    // A card that was taken away reports 0, the same digit as a card at the rear; position() tells
    // an absent card by its own value.
    QCOMPARE(model.holdingEventData(), QByteArray("0"));
    QVERIFY(!model.removeCard(&reason));
    QVERIFY(model.insertCard());
    QCOMPARE(model.holdingEventData(), QByteArray("2"));
    QCOMPARE(model.execute("CRC", 0).data, sampleTracks()); // a fresh sample card

    const UnitConfig config;
    // The third argument is false, so this model begins without a card and has not had one
    // removed. Reading must fail here in the same way as after CER.
    UnitModel empty(config.tracks, config.password, false);
    QCOMPARE(empty.position(), CardPosition::Absent);
    QCOMPARE(empty.execute("CRC", 0).data, QByteArray("E03"));
}

void TestSim::framesBuilt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("form");
    QTest::addColumn<QByteArray>("frame");

    using F = UnitFrame::BccForm;
    // The check value is the exclusive or of the text and the ETX, without the STX. For CRC that
    // is 43 ^ 52 ^ 43 = 52, and 52 ^ 03 = 51. Mode 1 sends it as the raw byte 51. The literal is
    // split after \x02 because the C that follows is a hex digit and would join the escape.
    QTest::newRow("CRC mode 1") << QByteArray("CRC") << 1 << int(F::Right) << QByteArray("\x02" "CRC\x03\x51");
    // Mode 2 sends the same value as the two characters "5" and "1" and closes the frame with a
    // CR.
    QTest::newRow("CRC mode 2") << QByteArray("CRC") << 2 << int(F::Right) << QByteArray("\x02" "CRC\x03" "51\r");
    // 52 ^ 53 ^ 03 is 02, and it must go out as two digits, or the frame would be one byte short.
    QTest::newRow("leading zero") << QByteArray("RS") << 2 << int(F::Right) << QByteArray("\x02" "RS\x03" "02\r");
    QTest::newRow("empty text") << QByteArray() << 1 << int(F::Right) << QByteArray("\x02\x03\x03");
    QTest::newRow("wrong BCC mode 1") << QByteArray("CRC") << 1 << int(F::Wrong) << QByteArray("\x02" "CRC\x03\x52");
    QTest::newRow("wrong BCC mode 2") << QByteArray("CRC") << 2 << int(F::Wrong)
                                      << QByteArray("\x02" "CRC\x03" "52\r");
    // The wrong form is the right value plus one in a single byte. FC ^ 03 is FF, and one more
    // wraps to 00. The length 4 is given because the constructor would otherwise end the array at
    // that NUL.
    QTest::newRow("wrong BCC wraps") << QByteArray("\xFC") << 1 << int(F::Wrong) << QByteArray("\x02\xFC\x03\x00", 4);
    // CEMF is used because its value, 0E, contains a letter; with CRC and its 51, small and
    // capital hex would look the same.
    QTest::newRow("small hex") << QByteArray("CEMF") << 2 << int(F::LowerHex)
                               << QByteArray("\x02" "CEMF\x03" "0e\r");
    QTest::newRow("small hex in mode 1 changes nothing") << QByteArray("CRC") << 1 << int(F::LowerHex)
                                                         << QByteArray("\x02" "CRC\x03\x51");
    QTest::newRow("no final CR") << QByteArray("CRC") << 2 << int(F::NoFinalCr) << QByteArray("\x02" "CRC\x03" "51");
    // A Latin-1 track: the check value D0 keeps its top bit in the hex digits.
    QTest::newRow("check value above 7F in mode 2") << QByteArray("DR\xC5") << 2 << int(F::Right)
                                                   << QByteArray("\x02" "DR\xC5\x03" "D0\r");
}

void TestSim::framesBuilt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(int, form);
    QFETCH(QByteArray, frame);

    // The form travels through the table as an int, which Qt Test can store without a
    // registration, and is turned back into the enum here.
    QCOMPARE(UnitFrame::build(text, quint8(mode), UnitFrame::BccForm(form)), frame);
}

void TestSim::framesChecked_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("good mode 1") << QByteArray("\x02" "CRC\x03\x51") << 1 << true << QByteArray("CRC");
    QTest::newRow("bad BCC") << QByteArray("\x02" "CRC\x03\x50") << 1 << false << QByteArray();
    QTest::newRow("good mode 2") << QByteArray("\x02" "CRC\x03" "51\r") << 2 << true << QByteArray("CRC");
    QTest::newRow("mode 2 check value above 7F") << QByteArray("\x02" "CWC\xC4\x03" "90\r") << 2 << true
                                                << QByteArray("CWC\xC4");
    // The right value is 90 (43 ^ 57 ^ 43 ^ C4 ^ 03). 10 is what remains of it in seven bits, and
    // it must not pass: the digits carry all eight bits even where the line carries seven.
    QTest::newRow("mode 2 check value without its top bit") << QByteArray("\x02" "CWC\xC4\x03" "10\r") << 2
                                                           << false << QByteArray();
    QTest::newRow("mode 2 without CR") << QByteArray("\x02" "CRC\x03" "51") << 2 << false << QByteArray();
    // The value 0E is right, but only capital hex digits are accepted. This is the counterpart of
    // the LowerHex form, whose frames are meant to look wrong to a strict reader.
    QTest::newRow("mode 2 small hex") << QByteArray("\x02" "CEMF\x03" "0e\r") << 2 << false << QByteArray();
    QTest::newRow("mode 1 frame in mode 2") << QByteArray("\x02" "CRC\x03\x51") << 2 << false << QByteArray();
    QTest::newRow("no STX") << QByteArray("CRC\x03\x51") << 1 << false << QByteArray();
    // 52 is the exclusive or of the three letters alone, so the last byte fits the text and the
    // missing ETX is what makes the frame bad.
    QTest::newRow("no ETX") << QByteArray("\x02" "CRC\x52") << 1 << false << QByteArray();
    QTest::newRow("empty text") << QByteArray("\x02\x03\x03") << 1 << true << QByteArray();
    // The closing ETX is found from the end of the frame, not by searching for the first one. The
    // inner 03 belongs to the text: 41 ^ 03 ^ 42 ^ 03 = 03.
    QTest::newRow("ETX inside the text") << QByteArray("\x02" "A\x03" "B\x03\x03") << 1 << true
                                         << QByteArray("A\x03" "B");
    QTest::newRow("too short") << QByteArray("\x02\x03") << 1 << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << 2 << false << QByteArray();
    // The length is needed again for the NUL. The text that comes back must be one byte long and
    // not empty.
    QTest::newRow("NUL in the text") << QByteArray("\x02\x00\x03\x03", 4) << 1 << true << QByteArray(1, '\0');
}

void TestSim::framesChecked()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, mode);
    QFETCH(bool, good);
    QFETCH(QByteArray, text);

    QByteArray found;
    QCOMPARE(UnitFrame::check(frame, quint8(mode), &found), good);
    // The text is compared for good frames alone; in the other rows the column is just a filler.
    if (good)
        QCOMPARE(found, text);
}

// What the unit's line gathered as one, taken apart into the host's blocks:
// each handshake character at the front on its own (with its CR), the rest
// whole, however it looks inside.
void TestSim::hostBlocksToldApart_data()
{
    QTest::addColumn<QByteArray>("gathered");
    QTest::addColumn<QByteArrayList>("blocks");

    const QByteArray frame("\x02" "CRC\x03\x51");
    QTest::newRow("ACK then ENQ") << QByteArray("\x06\x05") << QByteArrayList{"\x06", "\x05"};
    QTest::newRow("NAK then ENQ") << QByteArray("\x15\x05") << QByteArrayList{"\x15", "\x05"};
    QTest::newRow("CAN then ENQ") << QByteArray("\x18\x05") << QByteArrayList{"\x18", "\x05"};
    QTest::newRow("EOT then ENQ") << QByteArray("\x04\x05") << QByteArrayList{"\x04", "\x05"};
    QTest::newRow("three in a row") << QByteArray("\x06\x06\x05") << QByteArrayList{"\x06", "\x06", "\x05"};
    // A CR directly after a handshake character stays with it, so the four bytes become two blocks
    // of two.
    QTest::newRow("CR forms") << QByteArray("\x06\r\x05\r") << QByteArrayList{"\x06\r", "\x05\r"};
    QTest::newRow("ENQ then a frame") << QByteArray("\x05") + frame << QByteArrayList{"\x05", frame};
    QTest::newRow("one character") << QByteArray("\x05") << QByteArrayList{"\x05"};
    QTest::newRow("a frame") << frame << QByteArrayList{frame};
    // A frame stays whole, with ENQ in its text or EOT as its check value.
    QTest::newRow("handshake characters inside a frame") << QByteArray("\x02" "S\x05T\x03\x01")
                                                         << QByteArrayList{QByteArray("\x02" "S\x05T\x03\x01")};
    QTest::newRow("a frame ending in EOT") << QByteArray("\x02" "ST\x03\x04")
                                           << QByteArrayList{QByteArray("\x02" "ST\x03\x04")};
    // Handshake characters are split off while they stand at the front. FE is none, so splitting
    // stops at once and the 06 and 05 behind it stay in the same block.
    QTest::newRow("noise") << QByteArray("\xFE\x06\x05") << QByteArrayList{QByteArray("\xFE\x06\x05")};
    QTest::newRow("DLE is none of the host's") << QByteArray("\x10\x05") << QByteArrayList{"\x10\x05"};
    QTest::newRow("nothing") << QByteArray() << QByteArrayList{};

    // A long run of them is noise: it ends as one block after the limit.
    QByteArrayList limited(HostBlocks::MaxBlocks - 1, QByteArray("\x05"));
    limited.append(QByteArray(100 - (HostBlocks::MaxBlocks - 1), '\x05'));
    QTest::newRow("a hundred ENQs") << QByteArray(100, '\x05') << limited;
}

void TestSim::hostBlocksToldApart()
{
    QFETCH(QByteArray, gathered);
    QFETCH(QByteArrayList, blocks);
    QCOMPARE(HostBlocks::split(gathered), blocks);
}

// The end of an exchange, driven on the protocol alone: after the last step the
// unit must be idle, waiting for nothing, with no news left over, and a new
// announcement must begin at once.
void TestSim::exchangeEnds_data()
{
    QTest::addColumn<bool>("announceFirst"); // the unit's "DH" announcement opens the exchange
    QTest::addColumn<ProtocolSteps>("steps");

    const QByteArray ENQ(1, 0x05);
    const QByteArray ACK(1, 0x06);
    const QByteArray NAK(1, 0x15);
    const QByteArray EOT(1, 0x04);
    // The answer to AP for a fresh unit, the code DA and the status text in one frame. Mode 1 has
    // to match the default configuration that the test gives the unit.
    const QByteArray status = UnitFrame::build("DAS22HC000", 1);
    // A full status check up to the unit's EOT: the host asks, sends AP and ends its turn with
    // EOT; the unit acknowledges that and at once asks for its own turn, hence ACK and ENQ
    // together; then come the host's ACK, the status frame, another ACK and the unit's EOT. The
    // rows add one last host block, to which the unit must not reply.
    const ProtocolSteps statusCheck = {{ENQ, ACK}, {UnitFrame::build("AP", 1), ACK}, {EOT, ACK + ENQ},
                                       {ACK, status}, {ACK, EOT}};

    QTest::newRow("host's ACK to the unit's EOT") << false << statusCheck + ProtocolSteps{{ACK, {}}};
    QTest::newRow("host's NAK to the unit's EOT") << false << statusCheck + ProtocolSteps{{NAK, {}}};
    QTest::newRow("host's NAK CR to the unit's EOT")
        << false << statusCheck + ProtocolSteps{{NAK + "\r", {}}};
    // The news was delivered with the host's ACK to the frame: a NAK to the
    // EOT after it does not bring it back.
    QTest::newRow("host's NAK to the EOT of an announcement")
        << true << ProtocolSteps{{ACK, UnitFrame::build("DH2", 1)}, {ACK, EOT}, {NAK, {}}};
}

void TestSim::exchangeEnds()
{
    QFETCH(bool, announceFirst);
    QFETCH(ProtocolSteps, steps);

    // One host block may cause more than one send, such as ACK and then ENQ. Joining them compares
    // the bytes and their order, but not how they were divided.
    auto joined = [](const QList<UnitSend> &sends) {
        QByteArray bytes;
        for (const UnitSend &send : sends)
            bytes += send.block;
        return bytes;
    };
    UnitState unit{UnitConfig()};
    // The queue stays empty, so no fault disturbs the exchange and every answer is the regular
    // one.
    FaultQueue faults;
    UnitProtocol protocol(faults, unit);
    qint64 nowMs = 0;
    if (announceFirst) {
        protocol.queueAnnouncement("2");
        // Queuing the announcement sends nothing by itself; the ENQ comes out when time passes on
        // an idle protocol.
        QCOMPARE(joined(protocol.timePassed(nowMs, true)), QByteArray(1, 0x05));
        protocol.sendsDone(nowMs);
    }
    for (const ProtocolStep &step : steps) {
        // Ten milliseconds between the blocks keep the clock moving, as on a line, without coming
        // near the seconds a host might take.
        nowMs += 10;
        QCOMPARE(joined(protocol.blockReceived(step.host, nowMs)), step.unit);
        // The protocol hands out what to send and has to be told when it has gone out. The call
        // follows every step, also one without an answer, before the next block is given.
        protocol.sendsDone(nowMs);
    }
    QVERIFY(protocol.isIdle());
    QCOMPARE(protocol.deadlineMs(), qint64(-1));
    QCOMPARE(protocol.pendingAnnouncements(), 0);
    // Silence is checked before the next announcement is queued, so that the ENQ below can come
    // only from the new one and not from a leftover. Both calls use the same time, which shows
    // that no pause is needed after the exchange.
    QCOMPARE(joined(protocol.timePassed(nowMs + 10, true)), QByteArray());
    protocol.queueAnnouncement("0");
    QCOMPARE(joined(protocol.timePassed(nowMs + 10, true)), QByteArray(1, 0x05));
}

void TestSim::faultTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("described"); // or a part of the error

    // A fault is written as a place, a kind, an optional count and, for split, a gap in
    // milliseconds. describe gives the settled form, in small letters and with the count spelled
    // out, so "frame noanswer" comes back as "frame noanswer 1".
    QTest::newRow("nak to ENQ three times") << QByteArray("enq nak 3") << true << QStringLiteral("enq nak 3");
    QTest::newRow("count defaults to 1") << QByteArray("frame noanswer") << true << QStringLiteral("frame noanswer 1");
    QTest::newRow("capitals and blanks") << QByteArray("  DATA   BadBcc  2 ") << true
                                         << QStringLiteral("data badbcc 2");
    // The word after split may be a count or "gap". Without a count it is 1, and describe puts
    // that in front of the gap.
    QTest::newRow("split with its gap") << QByteArray("data split gap 120") << true
                                        << QStringLiteral("data split 1 gap 120");
    QTest::newRow("split twice") << QByteArray("data split 2 gap 40") << true << QStringLiteral("data split 2 gap 40");
    QTest::newRow("every kind: hangup") << QByteArray("eot hangup") << true << QStringLiteral("eot hangup 1");
    QTest::newRow("every kind: garbage") << QByteArray("enq garbage") << true << QStringLiteral("enq garbage 1");
    QTest::newRow("every kind: dle") << QByteArray("frame dle") << true << QStringLiteral("frame dle 1");
    QTest::newRow("every kind: can") << QByteArray("data can") << true << QStringLiteral("data can 1");
    QTest::newRow("every kind: lowerhex") << QByteArray("data lowerhex") << true << QStringLiteral("data lowerhex 1");
    QTest::newRow("every kind: nocr") << QByteArray("data nocr") << true << QStringLiteral("data nocr 1");
    // Sequence files write the kinds with hyphens; a script takes that spelling too.
    QTest::newRow("a sequence file's spelling") << QByteArray("data bad-bcc 2") << true
                                                << QStringLiteral("data badbcc 2");
    QTest::newRow("no-answer") << QByteArray("eot no-answer") << true << QStringLiteral("eot noanswer 1");
    // The hyphen is accepted where the spelling has it, as in bad-bcc, and not simply dropped
    // wherever it stands; otherwise "badb-cc" would pass as well.
    QTest::newRow("hyphen in the wrong place") << QByteArray("data badb-cc") << false
                                               << QStringLiteral("unknown fault");
    QTest::newRow("no kind") << QByteArray("enq") << false << QStringLiteral("a fault is");
    QTest::newRow("empty") << QByteArray() << false << QStringLiteral("a fault is");
    QTest::newRow("unknown place") << QByteArray("stx nak") << false << QStringLiteral("unknown place");
    // The full list is compared here, so a new kind has to be added to this row as well as to the
    // parser.
    QTest::newRow("unknown kind") << QByteArray("enq ack") << false
                                  << QStringLiteral("unknown fault \"ack\" (noanswer, nak, can, dle, badbcc, split, "
                                                    "lowerhex, nocr, garbage, hangup)");
    QTest::newRow("unknown place, with the places") << QByteArray("stx nak") << false
                                                    << QStringLiteral("unknown place \"stx\" (enq, frame, eot, data)");
    QTest::newRow("count zero") << QByteArray("enq nak 0") << false << QStringLiteral("count");
    QTest::newRow("count not a number") << QByteArray("enq nak x2") << false << QStringLiteral("count");
    QTest::newRow("count negative") << QByteArray("enq nak -1") << false << QStringLiteral("count");
    QTest::newRow("split without gap") << QByteArray("data split") << false << QStringLiteral("split needs");
    QTest::newRow("gap without split") << QByteArray("enq nak gap 10") << false << QStringLiteral("only split");
    QTest::newRow("gap without value") << QByteArray("data split gap") << false << QStringLiteral("gap takes");
    // One above the largest gap that is taken would look like this; the same message covers a gap
    // without a value.
    QTest::newRow("gap too long") << QByteArray("data split gap 10001") << false << QStringLiteral("gap takes");
    QTest::newRow("extra word") << QByteArray("enq nak 2 now") << false << QStringLiteral("unexpected");
}

void TestSim::faultTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, good);
    QFETCH(QString, described);

    Fault fault;
    QString error;
    QCOMPARE(FaultScript::parse(text, &fault, &error), good);
    if (good)
        QCOMPARE(FaultScript::describe(fault), described);
    else
        QVERIFY2(error.contains(described), qPrintable(error));

    // A list takes the same faults, separated by ";".
    QList<Fault> faults;
    // The list is good exactly when the row's own text is good, with one exception: an empty text
    // leaves a blank item before the semicolon, which the list skips, although parse alone refuses
    // it.
    QCOMPARE(FaultScript::parseList(text + "; enq nak", &faults, &error), good || text.trimmed().isEmpty());
}

void TestSim::faultsArmed_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("bccMode");
    QTest::addColumn<bool>("armed");

    QTest::newRow("bad BCC on the data frame") << QByteArray("data badbcc") << 1 << true;
    // The answer to an ENQ is a single handshake character with no check value to spoil, so arming
    // this fault could never have an effect and is refused.
    QTest::newRow("bad BCC on the answer to ENQ") << QByteArray("enq badbcc") << 1 << false;
    QTest::newRow("small hex in mode 2") << QByteArray("data lowerhex") << 2 << true;
    // Mode 1 sends the check value as a raw byte, without hex digits or a final CR. Small hex and
    // a missing CR need mode 2, and the refusal comes when arming and not later.
    QTest::newRow("small hex in mode 1") << QByteArray("data lowerhex") << 1 << false;
    QTest::newRow("no final CR in mode 1") << QByteArray("data nocr") << 1 << false;
    QTest::newRow("hang-up anywhere") << QByteArray("frame hangup") << 1 << true;
}

void TestSim::faultsArmed()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, bccMode);
    QFETCH(bool, armed);

    UnitConfig config;
    // The mode is set before the unit is built, because armFault judges the fault by the unit's
    // mode.
    config.bccMode = quint8(bccMode);
    SimulatedUnit unit(config);
    Fault parsed;
    QVERIFY(FaultScript::parse(fault, &parsed, nullptr));
    QString reason;
    QCOMPARE(unit.armFault(parsed, &reason), armed);
    QCOMPARE(unit.armedFaults().size(), armed ? 1 : 0);
    // A reason is given exactly when the fault is refused, and a refused fault must not stay in
    // the queue either.
    QCOMPARE(reason.isEmpty(), armed);
}

void TestSim::controlLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply"); // a part of it; empty: no reply at all

    QTest::newRow("remove") << QByteArray("remove") << true << QStringLiteral("card removed");
    QTest::newRow("insert with a card inside") << QByteArray("insert") << false << QStringLiteral("already");
    QTest::newRow("fault") << QByteArray("fault enq nak 2") << true << QStringLiteral("armed: enq nak 2");
    QTest::newRow("fault in capitals") << QByteArray("FAULT Data BadBcc") << true << QStringLiteral("data badbcc 1");
    QTest::newRow("bad fault") << QByteArray("fault enq") << false << QStringLiteral("a fault is");
    // The unit runs in mode 1 by default, where there is no final CR to leave out. The reply names
    // the mode that the fault needs.
    QTest::newRow("fault that cannot strike") << QByteArray("fault data nocr") << false
                                              << QStringLiteral("BCC mode 2");
    QTest::newRow("fault clear") << QByteArray("fault clear") << true << QStringLiteral("cleared");
    QTest::newRow("status") << QByteArray("status") << true << QStringLiteral("card inside");
    QTest::newRow("status with an argument") << QByteArray("status now") << false << QStringLiteral("no arguments");
    QTest::newRow("bcc 2") << QByteArray("bcc 2") << true << QStringLiteral("BCC mode 2");
    QTest::newRow("bcc 3") << QByteArray("bcc 3") << false << QStringLiteral("1 or 2");
    QTest::newRow("cr on") << QByteArray("cr on") << true << QStringLiteral("on");
    QTest::newRow("cr maybe") << QByteArray("cr maybe") << false << QStringLiteral("on or off");
    QTest::newRow("delay") << QByteArray("delay 20") << true << QStringLiteral("20 ms");
    QTest::newRow("delay negative") << QByteArray("delay -1") << false << QStringLiteral("milliseconds");
    QTest::newRow("delay missing") << QByteArray("delay") << false << QStringLiteral("milliseconds");
    // The unit is built here but not started, so there is no connection to renew and the control
    // reports that.
    QTest::newRow("reconnect when not running") << QByteArray("reconnect") << false << QStringLiteral("not running");
    QTest::newRow("help") << QByteArray("help") << true << QStringLiteral("hangup");
    QTest::newRow("blank") << QByteArray("   ") << true << QString();
    QTest::newRow("comment") << QByteArray("# a note") << true << QString();
    QTest::newRow("unknown") << QByteArray("eject") << false << QStringLiteral("unknown control \"eject\"");
    // The length 7 keeps the bytes after the NUL, which would otherwise be cut to "sta". The line
    // must be refused and not be read as "status" with the NUL dropped.
    QTest::newRow("NUL in the line") << QByteArray("sta\0tus", 7) << false << QStringLiteral("unknown control");
}

void TestSim::controlLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(QString, reply);

    SimulatedUnit unit;
    UnitControl control(unit);
    const UnitControl::Reply answer = control.execute(line);
    QCOMPARE(answer.ok, ok);
    // An empty text is contained in every string, so contains() would pass whatever the control
    // said. The silent lines are therefore compared exactly.
    if (reply.isEmpty())
        QCOMPARE(answer.text, QString()); // the line does nothing, and says nothing
    else
        QVERIFY2(answer.text.contains(reply), qPrintable(answer.text));
    QVERIFY(!answer.quit);
}

void TestSim::lineSettings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("good");
    QTest::addColumn<int>("bits");

    // The bits of one character on the line are the start bit, the data bits, the parity bit if
    // there is one, and the stop bits. Here that is 1 + 7 + 1 + 1 = 10; the next row has no parity
    // but two stop bits, 1 + 8 + 2 = 11.
    QTest::newRow("default") << QByteArray("9600,e,7,1") << true << 10;
    QTest::newRow("no parity, 8 bits, 2 stop") << QByteArray("19200,n,8,2") << true << 11;
    QTest::newRow("odd, 8 bits") << QByteArray("1200,O,8,1") << true << 11;
    QTest::newRow("115200") << QByteArray("115200,n,8,1") << true << 10;
    QTest::newRow("unknown baud rate") << QByteArray("9601,e,7,1") << false << 0;
    QTest::newRow("too slow") << QByteArray("300,e,7,1") << false << 0;
    QTest::newRow("mark parity") << QByteArray("9600,m,7,1") << false << 0;
    QTest::newRow("9 data bits") << QByteArray("9600,e,9,1") << false << 0;
    QTest::newRow("1.5 stop bits") << QByteArray("9600,e,7,1.5") << false << 0;
    QTest::newRow("three fields") << QByteArray("9600,e,7") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void TestSim::lineSettings()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, good);
    QFETCH(int, bits);

    UnitLineSettings settings;
    QString reason;
    QCOMPARE(UnitLineSettings::parse(text, &settings, &reason), good);
    QCOMPARE(reason.isEmpty(), good);
    if (good) {
        QCOMPARE(settings.characterBits(), bits);
        // At 9600 baud ten bits take 10 * 1000000000 / 9600 = 1041666 ns, with the fraction
        // dropped. The multiplication is done first and in 64 bits, since the product does not fit
        // into 32.
        QCOMPARE(settings.characterTimeNs(), qint64(bits) * 1000000000LL / settings.baudRate);
        // Both sides are put into small letters because the parity letter may be given as a
        // capital, as in the "odd" row.
        QCOMPARE(settings.text().toLower(), text.toLower());
    }
}

void TestSim::transcriptFormat()
{
    TranscriptEntry sent;
    // Times are kept in microseconds and printed as seconds with six decimals, padded on the left
    // to twelve characters: 12345678 becomes "   12.345678".
    sent.timeUs = 12345678;
    sent.direction = TranscriptEntry::HostToUnit;
    sent.block = QByteArray("\x02" "CRC\x03\x51");
    TranscriptEntry answer;
    answer.timeUs = 12350000;
    answer.direction = TranscriptEntry::UnitToHost;
    // A block of a single NUL must show as 00 and not as an empty block. The note follows in
    // brackets after two blanks; the entry above has none and ends with its last byte.
    answer.block = QByteArray(1, '\0');
    answer.note = QStringLiteral("a note");

    const QStringList lines = UnitTranscript::format({sent, answer}).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("   12.345678 host 02 43 52 43 03 51"));
    QCOMPARE(lines.at(1), QStringLiteral("   12.350000 unit 00  (a note)"));
}

void TestSim::transcriptIsBoundedInBytes()
{
    // A host that never pauses hands the unit a block of 1 MiB after the
    // other: the transcript keeps the newest of them, within its bound.
    UnitTranscript transcript;
    TranscriptEntry entry;
    entry.block = QByteArray(1 << 20, 'x');
    // 200 blocks of 1 MiB make 200 MiB in all. The index serves as the time, so each kept entry
    // tells which block it was.
    for (int i = 0; i < 200; ++i) {
        entry.timeUs = i;
        transcript.record(entry);
    }
    // The time is not set again and stays 199, so this entry is told apart by its block.
    entry.block = "last";
    transcript.record(entry);
    const QList<TranscriptEntry> kept = transcript.entries();
    qsizetype bytes = 0;
    for (const TranscriptEntry &e : kept)
        bytes += e.block.size();
    QVERIFY2(bytes <= UnitTranscript::ByteLimit, qPrintable(QString::number(bytes)));
    // This must hold before the lines below, which look at the last entry but one; QVERIFY leaves
    // the test at once if it fails.
    QVERIFY(kept.size() >= 2);
    QCOMPARE(kept.last().block, QByteArray("last"));
    QCOMPARE(kept.at(kept.size() - 2).timeUs, 199); // the newest go last
}

// The tests need no window, so the main function creates a QCoreApplication. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
