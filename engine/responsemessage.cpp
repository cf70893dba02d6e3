#include "engine/engine.h"

#include "core/messagereporter.h"
#include "core/responsecodes.h"

#include "link/windowlines.h"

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
        const QString meaning = ResponseCodeText(code);
        if (!meaning.isNull())
            state.StatusText = meaning;

        setMessageLine(QStringLiteral("Status : ") + state.StatusText);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
