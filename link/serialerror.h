#pragma once

#include <QString>

#include <stdexcept>

// The error that a member of the serial control raises when it fails. Its
// description names the device and the reason in plain words, for example
// "Cannot open /dev/ttyUSB0: Permission denied". The procedures that trap
// failures catch it and report the description; it never crosses a signal.
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    QString description() const { return m_description; }

private:
    QString m_description;
};
