// Text from outside on its way to a terminal: a table of hostile names (a
// sequence's step, a process that names itself, a USB descriptor, a trace's
// step title) and what the terminal is shown of each. Whatever comes in, what
// goes out holds no control character, no character that reorders the line,
// no half of a surrogate pair, and is the same when passed through again.

#include "core/terminaltext.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestTerminalText : public QObject {
    Q_OBJECT

private slots:
    void hostileNames_data();
    void hostileNames();
    void bytesThatAreNotUtf8_data();
    void bytesThatAreNotUtf8();
    void everyCharacterIsSafe();
};

void TestTerminalText::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"1 Read track 2"_s << u"1 Read track 2"_s;
    QTest::newRow("letters beyond ASCII") << u"Prüfung – Karte ✓ 日本"_s << u"Prüfung – Karte ✓ 日本"_s;
    QTest::newRow("emoji (a surrogate pair)") << u"card \U0001F4B3"_s << u"card \U0001F4B3"_s;
    QTest::newRow("clear the screen") << u"\x1B[2J\x1B[H"_s << u"<1B>[2J<1B>[H"_s;
    QTest::newRow("set the window title") << u"\x1B]0;pwned\x07"_s << u"<1B>]0;pwned<07>"_s;
    QTest::newRow("title ended by ST") << u"\x1B]2;x\x1B\\"_s << u"<1B>]2;x<1B>\\"_s;
    QTest::newRow("hyperlink") << u"\x1B]8;;http://x\x1B\\ok\x1B]8;;\x1B\\"_s
                               << u"<1B>]8;;http://x<1B>\\ok<1B>]8;;<1B>\\"_s;
    QTest::newRow("colour and hide") << u"\x1B[8msecret\x1B[0m"_s << u"<1B>[8msecret<1B>[0m"_s;
    QTest::newRow("carriage return overwrites") << u"FAIL\rpass"_s << u"FAIL<0D>pass"_s;
    QTest::newRow("a line of its own") << u"a\nb"_s << u"a<0A>b"_s;
    QTest::newRow("backspaces") << u"FAIL\b\b\b\bpass"_s << u"FAIL<08><08><08><08>pass"_s;
    QTest::newRow("tab") << u"a\tb"_s << u"a<09>b"_s;
    QTest::newRow("NUL") << QString(u"a\0b"_s) << u"a<00>b"_s;
    QTest::newRow("DEL") << u"a\x7F"_s << u"a<7F>"_s;
    QTest::newRow("CSI as one C1 character") << u"\u009B2J"_s << u"<U+009B>2J"_s;
    QTest::newRow("OSC as one C1 character") << u"\u009D0;t\u009C"_s << u"<U+009D>0;t<U+009C>"_s;
    QTest::newRow("next line (C1)") << u"a\u0085b"_s << u"a<U+0085>b"_s;
    QTest::newRow("right-to-left override") << u"txt.\u202Eexe"_s << u"txt.<U+202E>exe"_s;
    QTest::newRow("isolates") << u"\u2066a\u2069"_s << u"<U+2066>a<U+2069>"_s;
    QTest::newRow("line separator") << u"a\u2028b"_s << u"a<U+2028>b"_s;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u"x"_s << u"\uFFFDx"_s;
    QTest::newRow("lone low surrogate at the end") << u"x"_s + QChar(0xDCB3) << u"x\uFFFD"_s;
    QTest::newRow("already shown") << u"<1B>[2J"_s << u"<1B>[2J"_s;
}

void TestTerminalText::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(TerminalText::shown(name), shown);
    QCOMPARE(TerminalText::shown(TerminalText::shown(name)), shown);
    if (!shown.contains(QChar(QChar::ReplacementCharacter)))
        QCOMPARE(TerminalText::shown(name.toUtf8()), shown); // the same name read as bytes
}

void TestTerminalText::bytesThatAreNotUtf8_data()
{
    // A process name or a descriptor string is whatever bytes it is.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Latin-1") << QByteArray("caf\xE9") << u"caf\uFFFD"_s;
    QTest::newRow("a cut sequence") << QByteArray("ab\xE2\x82") << u"ab\uFFFD\uFFFD"_s;
    QTest::newRow("overlong ESC") << QByteArray("\xC0\x9B[2J") << u"\uFFFD\uFFFD[2J"_s;
    QTest::newRow("a surrogate in UTF-8") << QByteArray("\xED\xA0\x80!") << u"\uFFFD\uFFFD\uFFFD!"_s;
    QTest::newRow("C1 CSI in UTF-8") << QByteArray("\xC2\x9B" "2J") << u"<U+009B>2J"_s;
    QTest::newRow("raw ESC") << QByteArray("\x1B]0;t\x07") << u"<1B>]0;t<07>"_s;
    QTest::newRow("raw C1 byte") << QByteArray("\x9B" "2J") << u"\uFFFD2J"_s;
}

void TestTerminalText::bytesThatAreNotUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(TerminalText::shown(bytes), shown);
}

void TestTerminalText::everyCharacterIsSafe()
{
    // Every 16-bit code, alone and after a high surrogate.
    QString all;
    for (uint code = 0; code <= 0xFFFF; ++code)
        all += QChar(char16_t(code));
    const QString shown = TerminalText::shown(all) + TerminalText::shown(all.toUtf8());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        const char32_t code = c.unicode();
        QVERIFY2(code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0),
                 qPrintable(u"U+%1 at %2"_s.arg(uint(code), 4, 16, QLatin1Char('0')).arg(i)));
        QVERIFY2(!(code >= 0x202A && code <= 0x202E) && !(code >= 0x2066 && code <= 0x2069),
                 qPrintable(u"U+%1 at %2"_s.arg(uint(code), 4, 16, QLatin1Char('0')).arg(i)));
        if (c.isHighSurrogate()) {
            QVERIFY2(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate(), qPrintable(QString::number(i)));
            ++i;
        } else {
            QVERIFY2(!c.isLowSurrogate(), qPrintable(QString::number(i)));
        }
    }
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
