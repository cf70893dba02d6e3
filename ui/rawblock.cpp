/*
 * Turns typed text into the bytes of one block. ParseRawBlock picks one of two parsers by syntax;
 * each walks the text from left to right and stops at the first thing it can't read, with a
 * message for the operator. ParseRawBlock then settles the result for both: the caller gets either
 * at least one byte, or false and an empty block.
 */
#include "ui/rawblock.h"

#include <QHash>

namespace {

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Separators are dropped before the digits are paired, so they may stand anywhere, even inside a
// pair: "0 2,43" and "0243" both give 02 43.
bool parseHex(const QString &typed, QByteArray *block, QString *whatIsWrong)
{
    QString digits;
    for (const QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(':'))
            continue;
        if (hexDigit(c) < 0) {
            *whatIsWrong = QStringLiteral("\"%1\" is no hex digit").arg(c);
            return false;
        }
        digits += c;
    }
    // The count is checked over the whole text, so "2 43" is refused as three digits and not read
    // as 02 43. It also keeps at(i + 1) below within the string.
    if (digits.size() % 2 != 0) {
        *whatIsWrong = QStringLiteral("an odd number of hex digits: each byte takes two");
        return false;
    }
    block->clear();
    for (int i = 0; i < digits.size(); i += 2)
        block->append(char(hexDigit(digits.at(i)) * 16 + hexDigit(digits.at(i + 1))));
    return true;
}

// Reads one character, <NAME> or backslash escape per turn. Where an item is longer than one
// character, i is left on its last character and the loop's ++i steps past it.
bool parseEscaped(const QString &typed, QByteArray *block, QString *whatIsWrong)
{
    static const QHash<QString, char> names = {
        {QStringLiteral("NUL"), 0x00}, {QStringLiteral("STX"), 0x02}, {QStringLiteral("ETX"), 0x03},
        {QStringLiteral("EOT"), 0x04}, {QStringLiteral("ENQ"), 0x05}, {QStringLiteral("ACK"), 0x06},
        {QStringLiteral("LF"), 0x0A},  {QStringLiteral("CR"), 0x0D},  {QStringLiteral("DLE"), 0x10},
        {QStringLiteral("NAK"), 0x15}, {QStringLiteral("CAN"), 0x18},
    };
    block->clear();
    for (int i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (c == QLatin1Char('<')) {
            // For "<STX>" at 0, close is 4 and the name is the three characters from 1. Names
            // match in capitals only. With no ">" ahead, close is -1 and the name stays empty,
            // which is not in the table.
            const int close = typed.indexOf(QLatin1Char('>'), i + 1);
            const QString name = close > i ? typed.mid(i + 1, close - i - 1) : QString();
            if (names.contains(name)) {
                block->append(names.value(name));
                i = close;
                continue;
            }
            // Only the "<" itself is taken as text, and reading goes on right behind it. So in
            // "<A<STX>" the first "<" and the A are plain characters, and <STX> is still found.
            block->append('<');
            continue;
        }
        if (c != QLatin1Char('\\')) {
            // Characters up to 0xFF go out as the byte of the same value; a higher one would lose
            // its upper bits in the cast.
            if (c.unicode() > 0xFF) {
                *whatIsWrong = QStringLiteral("\"%1\" is no 8-bit character: type it as \\xHH").arg(c);
                return false;
            }
            block->append(char(c.unicode()));
            continue;
        }
        if (i + 1 >= typed.size()) {
            *whatIsWrong = QStringLiteral("a \\ at the end: type \\\\ for the backslash itself");
            return false;
        }
        const QChar e = typed.at(++i);
        switch (e.unicode()) {
        case 'r': block->append('\r'); break;
        case 'n': block->append('\n'); break;
        case 't': block->append('\t'); break;
        // Takes a single 0 and no octal number: \012 gives a zero byte and then the characters 1
        // and 2.
        case '0': block->append('\0'); break;
        case '\\': block->append('\\'); break;
        // Lets a control name be sent as plain text: \<STX> gives the five characters <STX>.
        case '<': block->append('<'); break;
        case 'x': {
            // Here i stands on the x. A digit beyond the end of the text counts as -1, so "\x4" at
            // the end is refused like "\x4g".
            const int high = i + 1 < typed.size() ? hexDigit(typed.at(i + 1)) : -1;
            const int low = i + 2 < typed.size() ? hexDigit(typed.at(i + 2)) : -1;
            if (high < 0 || low < 0) {
                *whatIsWrong = QStringLiteral("\\x needs two hex digits (\\x02)");
                return false;
            }
            block->append(char(high * 16 + low));
            i += 2;
            break;
        }
        default:
            *whatIsWrong = QStringLiteral("\\%1 is no escape: \\xHH, \\r, \\n, \\t, \\0, \\\\ or \\<").arg(e);
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseRawBlock(const QString &typed, RawBlockSyntax syntax, QByteArray *block, QString *whatIsWrong)
{
    // The parsers write their message here, so they need no null check; whatIsWrong itself may be
    // null, and is left untouched on success. block must not be null.
    QString problem;
    const bool parsed = syntax == RawBlockSyntax::HexBytes ? parseHex(typed, block, &problem)
                                                           : parseEscaped(typed, block, &problem);
    if (!parsed) {
        block->clear();
        if (whatIsWrong)
            *whatIsWrong = problem;
        return false;
    }
    // Both parsers accept text that yields no bytes, such as an empty field or, in hex, blanks
    // alone. It is refused here for both.
    if (block->isEmpty()) {
        if (whatIsWrong)
            *whatIsWrong = QStringLiteral("an empty block");
        return false;
    }
    return true;
}
