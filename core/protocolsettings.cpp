/*
 * Converts between the record's numeric codes and the line settings value with its parity letter;
 * MakeSettings builds its text through LineOf, after turning away the parity codes for which
 * LineOf gives '?'.
 */
#include "core/protocolsettings.h"


namespace {
const char parityLetters[] = {'n', 'o', 'e'}; // by parity code
}

LineSettings LineOf(const CommSettingRecord &setting)
{
    LineSettings line;
    line.baudRate = setting.Baudrate;
    line.parity = setting.Parity <= 2 ? parityLetters[setting.Parity] : '?';
    line.dataBits = setting.Bitlength;
    line.stopBits = LineSettings::StopBits(setting.Stopbit);
    return line;
}

bool SetLine(CommSettingRecord *setting, const LineSettings &line)
{
    const quint8 parity = CommSettingRecord::ParityCode(line.parity);
    // Every check comes before the first store, so a refusal never leaves a half-changed record.
    // 32767 is the top of qint16: 38400 is refused here instead of being cut to a wrong rate.
    if (parity > 2 || line.stopBits == LineSettings::OneAndHalfStop || line.baudRate < 0 || line.baudRate > 32767)
        return false;
    setting->Baudrate = qint16(line.baudRate);
    setting->Parity = parity;
    setting->Bitlength = quint8(line.dataBits);
    setting->Stopbit = quint8(line.stopBits);
    return true;
}

QByteArray MakeSettings(const CommSettingRecord &setting, QString *failure)
{
    if (setting.Parity > 2) {
        if (failure)
            *failure = QStringLiteral("Invalid parity code %1").arg(setting.Parity);
        return {};
    }
    return LineOf(setting).text();
}
