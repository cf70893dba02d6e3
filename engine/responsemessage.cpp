#include "engine.h"

#include "messagereporter.h"

#include "windowlines.h"

namespace {

// The meaning of a data frame's response code, or a null text for any other code.
QString responseCodeText(const QByteArray &code)
{
    if (code == "DR")
        return QStringLiteral("Read response");
    if (code == "DW")
        return QStringLiteral("Write verify response");
    if (code == "DH")
        return QStringLiteral("Card holding event response");
    if (code == "DA")
        return QStringLiteral("Unit status response");
    if (code == "DE")
        return QStringLiteral("EEPROM Data response");
    return QString();
}

} // namespace

void Engine::ResponseMessage()
{
    try {
        if (!state.ResponseOK) {
            setMessageLine(QStringLiteral("Status : Communication error.  ") + state.StatusText);
            m_window.beep();
            return;
        }

        // The code follows the first STX; without one, it is the block's start.
        const QByteArray &data = state.ResponseData;
        const QByteArray &stxChar = m_framing.STXChar;
        const qsizetype stx = stxChar.isEmpty() ? -1 : data.indexOf(stxChar);
        const QByteArray code = stx >= 0 ? data.mid(stx + stxChar.size(), 2) : data.left(2);
        const QString meaning = responseCodeText(code);
        if (!meaning.isNull())
            state.StatusText = meaning;

        setMessageLine(QStringLiteral("Status : ") + state.StatusText);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
