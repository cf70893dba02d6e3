#pragma once

// What each entry of the Comm menu's value arrays stands for, by entry index (0 first).

#include <QtGlobal>

namespace MenuValues {

constexpr int CommNoCount = 4;       // "Comm 1" .. "Comm 4"
constexpr int BaudrateCount = 5;     // "1200" .. "19200"
constexpr int BitlengthCount = 2;    // "7 bits", "8 bits"
constexpr int ParityCount = 3;       // "Even", "Odd", "None"
constexpr int StopbitCount = 2;      // "1 bit", "2 bits"
constexpr int BCClengthCount = 2;    // "1 byte", "2 byte + CR"

constexpr qint16 portForIndex(int i) { return qint16(i + 1); }
constexpr qint16 baudrateForIndex(int i) { return qint16(1200 << i); }
constexpr quint8 bitlengthForIndex(int i) { return quint8(i + 7); }
constexpr quint8 parityForIndex(int i) { return quint8(2 - i); }
constexpr quint8 stopbitForIndex(int i) { return quint8(i + 1); }
constexpr quint8 bccModeForIndex(int i) { return quint8(i + 1); }

// The entry index whose value is the given one, or -1 when no entry gives it.
template <typename Value> constexpr int indexOf(int count, Value (*valueFor)(int), int value)
{
    for (int index = 0; index < count; ++index)
        if (int(valueFor(index)) == value)
            return index;
    return -1;
}

} // namespace MenuValues
