#include "engine/engine.h"

#include "core/frameparser.h"
#include "core/messagereporter.h"
#include "core/responsecodes.h"

#include "link/windowlines.h"

void Engine::ResponseMessage()
{
    try {
        if (!state.ResponseOK) {
            // A failure never reads as a success: a block that failed the
            // frame check with no answer of its own to tell (no STX at its
            // start) is left with the success text by the check.
            if (state.StatusText == QLatin1String("Command and response OK"))
                state.StatusText = QStringLiteral("Unexpected response");
            setMessageLine(QStringLiteral("Status : Communication error.  ") + state.StatusText);
            m_window.beep();
            return;
        }

        const QString meaning = ResponseCodeText(ResponseCode(state.ResponseData, m_framing));
        if (!meaning.isNull())
            state.StatusText = meaning;

        setMessageLine(QStringLiteral("Status : ") + state.StatusText);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
