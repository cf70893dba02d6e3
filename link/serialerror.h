#pragma once

#include <QString>

#include <stdexcept>

// The error that a member of the serial control raises when it fails. Its
// description names the device and the reason in plain words, for example
// "Cannot open /dev/ttyUSB0: Permission denied". Where the system shows why,
// a hint says what the operator can do about it (join the dialout group, stop
// the program that holds the device). The procedures that trap failures catch
// it and report it; it never crosses a signal.
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const QString &description, const QString &hint = QString())
        : std::runtime_error(description.toStdString()), m_description(description), m_hint(hint) {}
    QString description() const { return m_description; }
    QString hint() const { return m_hint; }
    // What the boxes and the message line show: the description, then the hint on the lines below.
    QString report() const { return m_hint.isEmpty() ? m_description : m_description + QLatin1Char('\n') + m_hint; }

private:
    QString m_description;
    QString m_hint;
};
