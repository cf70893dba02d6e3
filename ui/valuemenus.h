#pragma once

// The captions of the Comm menu's value arrays, made from the values that
// each entry stands for (core's MenuValues), index 0 first.

#include <QStringList>

namespace ValueMenus {

QStringList commNoCaptions();     // "Comm 1" .. "Comm 4"
QStringList baudrateCaptions();   // "1200" .. "19200"
QStringList bitlengthCaptions();  // "7 bits", "8 bits"
QStringList parityCaptions();     // "Even", "Odd", "None"
QStringList stopbitCaptions();    // "1 bit", "2 bits"
QStringList bccLengthCaptions();  // "1 byte", "2 byte + CR"

} // namespace ValueMenus
