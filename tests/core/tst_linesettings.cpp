// The line settings value: its text, its one grammar in the ranges of the
// Comm menus and of a serial port, and the record that the menus change.

#include "core/linesettings.h"
#include "core/protocolsettings.h"

#include <QtTest>

// Takes line settings text such as 9600,e,7,1 through ParseLineSettings into a LineSettings value
// and back out through text(), once in the narrow range of the menus and once in the wider one of
// a serial port. Refused text must name its field, value and reason. The last test carries parsed
// values on into a CommSettingRecord with SetLine and reads them back with MakeSettings. LineField
// is declared as a metatype so that it can be a table column.
Q_DECLARE_METATYPE(LineField)

class TestLineSettings : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void menusRange_data();
    void menusRange();
    void serialLineRange_data();
    void serialLineRange();
    void record_data();
    void record();
};

void TestLineSettings::defaults()
{
    QCOMPARE(LineSettings().text(), QByteArray("9600,e,7,1"));
    // The defaults of the record and of the value are set apart from each other, so a change to
    // one must be made in the other too.
    QCOMPARE(LineOf(CommSettingRecord()), LineSettings());
    QVERIFY(LineRange::menus().contains(LineSettings()));
}

void TestLineSettings::menusRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<LineField>("field"); // the refused one
    QTest::addColumn<QByteArray>("value");

    // Only fills the column in accepted rows, where menusRange returns before reading it. In
    // refused rows Form is a real result: the text does not split into four fields, and the value
    // is then the whole text.
    const LineField none = LineField::Form;
    QTest::newRow("defaults") << QByteArray("9600,e,7,1") << true << none << QByteArray();
    QTest::newRow("every menu's other end") << QByteArray("19200,n,8,2") << true << none << QByteArray();
    QTest::newRow("capital parity") << QByteArray("1200,O,7,1") << true << none << QByteArray();
    QTest::newRow("three fields") << QByteArray("9600,e,7") << false << LineField::Form << QByteArray("9600,e,7");
    QTest::newRow("empty") << QByteArray() << false << LineField::Form << QByteArray();
    QTest::newRow("a rate beyond the menu") << QByteArray("38400,e,7,1") << false << LineField::Baudrate
                                            << QByteArray("38400");
    // The rate must be digits only. A plain toInt() would take both the sign here and the blank in
    // the next row.
    QTest::newRow("signed rate") << QByteArray("+9600,e,7,1") << false << LineField::Baudrate << QByteArray("+9600");
    QTest::newRow("blank before the rate") << QByteArray(" 9600,e,7,1") << false << LineField::Baudrate
                                           << QByteArray(" 9600");
    // Twenty nines exceed even 64 bits, so the number must be refused, not wrapped, and the value
    // still reports the digits as written.
    QTest::newRow("huge rate") << QByteArray("99999999999999999999,e,7,1") << false << LineField::Baudrate
                               << QByteArray("99999999999999999999");
    QTest::newRow("mark parity") << QByteArray("9600,m,7,1") << false << LineField::Parity << QByteArray("m");
    QTest::newRow("parity word") << QByteArray("9600,even,7,1") << false << LineField::Parity << QByteArray("even");
    QTest::newRow("5 data bits") << QByteArray("9600,e,5,1") << false << LineField::DataBits << QByteArray("5");
    QTest::newRow("1.5 stop bits") << QByteArray("9600,e,7,1.5") << false << LineField::StopBits << QByteArray("1.5");
    // The length of 11 is needed to keep the NUL in the text; without it the array would end at
    // the "1" and equal the accepted defaults.
    QTest::newRow("NUL after the stop bits") << QByteArray("9600,e,7,1\0", 11) << false << LineField::StopBits
                                             << QByteArray("1\0", 2);
}

void TestLineSettings::menusRange()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);

    LineSettings line;
    line.baudRate = 1; // kept when the text is refused
    LineSettingsError error;
    QCOMPARE(ParseLineSettings(text, LineRange::menus(), &line, &error), accepted);
    if (accepted) {
        // Parity is taken in either case but written in small letters, so 1200,O,7,1 comes back as
        // 1200,o,7,1.
        QCOMPARE(line.text(), text.toLower());
        return;
    }
    // In 9600,e,5,1 the rate is good and only a later field fails, so this holds only if the rate
    // is not stored before the whole text has passed.
    QCOMPARE(line.baudRate, 1);
    QTEST(error.field, "field");
    QTEST(error.value, "value");
    QVERIFY(!error.reason.isEmpty());
}

void TestLineSettings::serialLineRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason"); // empty: taken

    QTest::newRow("lowest rate") << QByteArray("50,n,8,1") << QString();
    QTest::newRow("highest rate") << QByteArray("4000000,s,8,2") << QString();
    QTest::newRow("1.5 stop with 5 data") << QByteArray("9600,n,5,1.5") << QString();
    // 14400 lies between the limits, but the range is a list of standard rates, not an interval.
    QTest::newRow("custom rate") << QByteArray("14400,n,8,1")
                                 << u"the baud rate must be a standard rate from 50 to 4000000"_qs;
    // Here and in the next row each field is allowed by itself; it is the pair of data and stop
    // bits that is refused.
    QTest::newRow("1.5 stop with 8 data") << QByteArray("9600,n,8,1.5") << u"1.5 stop bits need 5 data bits"_qs;
    QTest::newRow("2 stop with 5 data") << QByteArray("9600,n,5,2") << u"2 stop bits need 6, 7 or 8 data bits"_qs;
    QTest::newRow("4 data bits") << QByteArray("9600,n,4,1") << u"the data bits must be 5, 6, 7 or 8"_qs;
    QTest::newRow("unknown parity") << QByteArray("9600,x,8,1") << u"the parity must be n, o, e, m or s"_qs;
    QTest::newRow("3 stop bits") << QByteArray("9600,n,8,3") << u"the stop bits must be 1, 1.5 or 2"_qs;
}

void TestLineSettings::serialLineRange()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    LineSettings line;
    LineSettingsError error;
    // An empty reason doubles as the expected success, so a row for refused text must carry its
    // message. The wording is compared in full and has to change together with the parser's.
    QCOMPARE(ParseLineSettings(text, LineRange::serialLine(), &line, &error), reason.isEmpty());
    if (reason.isEmpty())
        QCOMPARE(line.text(), text);
    else
        QCOMPARE(error.reason, reason);
}

void TestLineSettings::record_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("held"); // the record can hold it

    QTest::newRow("19200,n,8,2") << QByteArray("19200,n,8,2") << true;
    QTest::newRow("1200,o,7,1") << QByteArray("1200,o,7,1") << true;
    QTest::newRow("mark parity") << QByteArray("9600,m,8,1") << false;
    QTest::newRow("1.5 stop bits") << QByteArray("9600,n,5,1.5") << false;
    // 38400 is above 32767, the largest signed 16-bit value, while 19200 in the first row is below
    // it.
    QTest::newRow("beyond 16 bits") << QByteArray("38400,n,8,1") << false;
}

void TestLineSettings::record()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, held);

    LineSettings line;
    // The wide range is used so that the mark parity, 1.5 stop bits and 38400 get through the
    // parser and are refused by SetLine alone.
    QVERIFY(ParseLineSettings(text, LineRange::serialLine(), &line));
    CommSettingRecord setting;
    // A value set beforehand shows that SetLine leaves the port as it was, whether it takes the
    // line or not.
    setting.Port = 3;
    QCOMPARE(SetLine(&setting, line), held);
    QCOMPARE(setting.Port, qint16(3));
    // After a refusal the record must still hold its default line, with no field of the new one
    // written.
    QCOMPARE(MakeSettings(setting), held ? text : QByteArray("9600,e,7,1"));
}

QTEST_GUILESS_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
