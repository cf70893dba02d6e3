#include "core/protocolsettings.h"

#include "core/messagereporter.h"

QByteArray MakeSettings(const CommSettingRecord &setting)
{
    static const char parityLetters[] = {'n', 'o', 'e'};
    if (setting.Parity > 2) {
        ReportFailure(QStringLiteral("Invalid parity code %1").arg(setting.Parity));
        return {};
    }
    QByteArray text = QByteArray::number(setting.Baudrate);
    text += ',';
    text += parityLetters[setting.Parity];
    text += ',';
    text += QByteArray::number(setting.Bitlength);
    text += ',';
    text += QByteArray::number(setting.Stopbit);
    return text;
}
