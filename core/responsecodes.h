#pragma once

// The two-character response codes that follow STX in the unit's data frames,
// and what each means. The message line and the monitor's explaining notes
// both take their words from here.

#include <QByteArray>
#include <QString>

// What a response code stands for, as a value: the engine keeps it, the edge words it.
enum class ResponseMeaning {
    None,        // any other code: it means nothing to this tool
    Read,        // "DR"
    WriteVerify, // "DW"
    CardHolding, // "DH"
    UnitStatus,  // "DA"
    EepromData,  // "DE"
};

// The meaning of a code; codes are compared exactly, case and all.
ResponseMeaning ResponseMeaningOf(const QByteArray &code);
// Its words ("Read response"), or a null text for None.
QString ResponseMeaningText(ResponseMeaning meaning);

// The meaning of a response code in words ("DR": "Read response"), or a null
// text for any other code.
QString ResponseCodeText(const QByteArray &code);
