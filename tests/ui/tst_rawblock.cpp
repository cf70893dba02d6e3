// A block typed for Send Raw Block, as hex bytes or text with escapes.

#include "ui/rawblock.h"

#include <QtTest>

// Table-driven check of ParseRawBlock in both of its syntaxes. Qt Test runs parse_data first to
// fill the table, then calls parse once per row, which parses the typed text and compares the
// result, the bytes and the message with that row. Rows share nothing but the table, so their
// order is free.
class TestRawBlock : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestRawBlock::parse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("hex");
    // An empty block also makes parse() expect a false return, so no row can ask for success with
    // zero bytes.
    QTest::addColumn<QByteArray>("block"); // empty: refused
    QTest::addColumn<QString>("problem");
    // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
    // the C of CRC is one.
    const QByteArray frame("\x02" "CRC\x03" "Q");
    QTest::newRow("hex, spaced") << QStringLiteral("02 43 52 43 03 51") << true << frame << QString();
    QTest::newRow("hex, run together, small") << QStringLiteral("024352430351") << true << frame << QString();
    QTest::newRow("hex, commas") << QStringLiteral("02,43,52,43,03,51") << true << frame << QString();
    QTest::newRow("hex, odd digits") << QStringLiteral("02 4") << true << QByteArray()
                                     << QStringLiteral("an odd number of hex digits: each byte takes two");
    QTest::newRow("hex, not a digit") << QStringLiteral("0G") << true << QByteArray()
                                      << QStringLiteral("\"G\" is no hex digit");
    QTest::newRow("hex, nothing") << QStringLiteral("  ") << true << QByteArray() << QStringLiteral("an empty block");
    QTest::newRow("text, names") << QStringLiteral("<STX>CRC<ETX>Q") << false << frame << QString();
    QTest::newRow("text, \\x") << QStringLiteral("\\x02CRC\\x03Q") << false << frame << QString();
    // The explicit length 11 keeps the bytes after the embedded NUL. The typed \< gives a plain <,
    // so ACK> stays four characters instead of joining into one control byte.
    QTest::newRow("text, escapes") << QStringLiteral("A\\r\\n\\t\\0\\\\\\<ACK>") << false
                                   << QByteArray("A\r\n\t\0\\<ACK>", 11) << QString();
    QTest::newRow("text, a lone <") << QStringLiteral("a<b") << false << QByteArray("a<b") << QString();
    // U+00E9 must become the single byte E9, not the two bytes of UTF-8.
    QTest::newRow("text, Latin-1") << QStringLiteral("\u00e9") << false << QByteArray("\xe9") << QString();
    QTest::newRow("text, beyond 8 bits") << QStringLiteral("\u20ac") << false << QByteArray()
                                         << QStringLiteral("\"\u20ac\" is no 8-bit character: type it as \\xHH");
    QTest::newRow("text, short \\x") << QStringLiteral("\\x4") << false << QByteArray()
                                     << QStringLiteral("\\x needs two hex digits (\\x02)");
    QTest::newRow("text, unknown escape") << QStringLiteral("\\q") << false << QByteArray()
                                          << QStringLiteral("\\q is no escape: \\xHH, \\r, \\n, \\t, \\0, \\\\ or \\<");
    QTest::newRow("text, \\ at the end") << QStringLiteral("A\\") << false << QByteArray()
                                         << QStringLiteral("a \\ at the end: type \\\\ for the backslash itself");
}

void TestRawBlock::parse()
{
    QFETCH(QString, typed);
    QFETCH(bool, hex);
    QFETCH(QByteArray, block);
    QFETCH(QString, problem);
    // Starts non-empty so that a refused row passes only if the parser clears the output.
    QByteArray parsed("left over");
    QString whatIsWrong;
    const bool ok = ParseRawBlock(typed, hex ? RawBlockSyntax::HexBytes : RawBlockSyntax::EscapedText, &parsed,
                                  &whatIsWrong);
    QCOMPARE(ok, !block.isEmpty());
    QCOMPARE(parsed, block);
    QCOMPARE(whatIsWrong, problem);
}

QTEST_GUILESS_MAIN(TestRawBlock)
#include "tst_rawblock.moc"
