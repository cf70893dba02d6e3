#pragma once

// The two-character response codes that follow STX in the unit's data frames,
// and what each means. The message line and the monitor's explaining notes
// both take their words from here.

#include <QByteArray>
#include <QString>

// The meaning of a response code ("DR": "Read response"), or a null text for
// any other code. Codes are compared exactly, case and all.
QString ResponseCodeText(const QByteArray &code);
