/*
 * Hands out a buffer it does not copy, front to back through one position that the takes share, so
 * the order of calls decides what each byte means.
 */
#include "fuzz/fuzzinput.h"

FuzzInput::FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

bool FuzzInput::atEnd() const
{
    return m_position >= m_size;
}

quint8 FuzzInput::takeByte()
{
    return atEnd() ? 0 : m_data[m_position++];
}

QByteArray FuzzInput::takeBytes(qsizetype count)
{
    const size_t left = m_size - m_position;
    // Negative is caught before the cast, which would make it huge.
    const size_t taken = count < 0 ? 0 : qMin(size_t(count), left);
    QByteArray bytes(reinterpret_cast<const char *>(m_data + m_position), qsizetype(taken));
    m_position += taken;
    return bytes;
}

QByteArray FuzzInput::takeText()
{
    return takeBytes(takeByte());
}

QByteArray FuzzInput::takeRest()
{
    return takeBytes(qsizetype(m_size - m_position));
}

QString FuzzInput::takeBoxText()
{
    const quint8 length = takeByte();
    if (length % 2 == 0)
        return QString::fromLatin1(takeBytes(length));
    // Length 3 asks for 6 bytes, high byte first; a lone byte at the end is taken but dropped.
    const QByteArray pairs = takeBytes(qsizetype(length) * 2);
    QString text;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        text.append(QChar(char16_t(quint8(pairs.at(i)) << 8 | quint8(pairs.at(i + 1)))));
    return text;
}
