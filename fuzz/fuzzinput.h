#pragma once

// Takes the fuzzer's bytes apart into the values a target needs. Every take is
// safe at the end of the input: it then gives zero or the empty text, so any
// byte string is a valid input.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size);

    bool atEnd() const;
    quint8 takeByte();
    // Up to count bytes.
    QByteArray takeBytes(qsizetype count);
    // A length byte, then that many bytes.
    QByteArray takeText();
    // Everything that is left.
    QByteArray takeRest();
    // What the operator typed into a box: a length byte, then that many
    // characters, as Latin-1 when the length byte is even and as UTF-16 pairs
    // otherwise, so that characters without an 8-bit code occur too.
    QString takeBoxText();

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_position = 0;
};
