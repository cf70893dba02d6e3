#pragma once

// The line settings value: baud rate, parity, data bits and stop bits, written
// as the text baud,parity,data,stop ("9600,e,7,1"). One grammar for every
// place that reads such a text (the serial control, the command line, the
// sequence file, the simulated unit); each says which values it takes with a
// LineRange. The start-up defaults are written here once.

#include <QByteArray>
#include <QList>
#include <QString>

namespace LineDefaults {
constexpr qint32 Baudrate = 9600;
constexpr char Parity = 'e';
constexpr int DataBits = 7;
constexpr int StopBits = 1;
} // namespace LineDefaults

struct LineSettings {
    // Stop bits by their count; one and a half has a value of its own, which no
    // count takes.
    enum StopBits : quint8 { OneStop = 1, TwoStop = 2, OneAndHalfStop = 15 };

    qint32 baudRate = LineDefaults::Baudrate; // bits per second
    char parity = LineDefaults::Parity;       // 'n' none, 'o' odd, 'e' even, 'm' mark, 's' space
    int dataBits = LineDefaults::DataBits;    // 5 to 8
    StopBits stopBits = StopBits(LineDefaults::StopBits);

    // "9600,e,7,1": the parity as a small letter, 1.5 for one and a half stop bits.
    QByteArray text() const;

    bool operator==(const LineSettings &other) const;
    bool operator!=(const LineSettings &other) const { return !(*this == other); }
};

// The part of a settings text that was refused.
enum class LineField { Form, Baudrate, Parity, DataBits, StopBits };

struct LineSettingsError {
    LineField field = LineField::Form;
    QByteArray value;  // the refused field as written (the whole text for Form)
    QString reason;    // in plain words: "the parity must be n, o or e"
};

// The values that one use of the line takes.
struct LineRange {
    QList<qint32> baudRates; // in rising order
    QByteArray parities;     // small letters, in the order a reader lists them
    QList<int> dataBits;
    QList<LineSettings::StopBits> stopBits;
    // How a reason names the baud rates, when listing them would not help.
    QString baudRateWords;

    // What the Comm menus offer: 1200 to 19200, parity n, o, e, 7 or 8 data
    // bits, 1 or 2 stop bits.
    static LineRange menus();
    // What a serial port takes: every rate that termios names (50 to
    // 4000000), parity n, o, e, m, s, 5 to 8 data bits, 1, 1.5 or 2 stop bits
    // as a UART sends them (1.5 only with 5 data bits, 2 only with 6 to 8).
    static LineRange serialLine();

    bool contains(const LineSettings &line) const;
};

// Takes a settings text apart: four fields at commas, no blanks; the baud rate
// in decimal digits, the parity one letter of either case, the data bits one
// digit, the stop bits 1, 1.5 or 2; each within the range. Anything else gives
// false with the refused field in *error, and *settings unchanged.
bool ParseLineSettings(const QByteArray &text, const LineRange &range, LineSettings *settings,
                       LineSettingsError *error = nullptr);

// The same judgement of a value: false, with the field that is out of range
// (written as the text would have it) in *error, when the range does not take it.
bool CheckLineSettings(const LineSettings &line, const LineRange &range, LineSettingsError *error = nullptr);

// "1200, 2400, 4800, 9600 or 19200": the values of a list in words.
QString ListInWords(const QStringList &values, const QString &lastJoin = QStringLiteral(" or "));
