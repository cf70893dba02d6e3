#include "engine/engine.h"

#include "core/frameparser.h"
#include "core/messagetexts.h"
#include "core/responsecodes.h"


void Engine::ResponseMessage()
{
    try {
        if (!state.ResponseOK) {
            setMessageLine(MessageTexts::statusLine(state.StatusText, false));
            return;
        }

        const QString meaning = ResponseCodeText(ResponseCode(state.ResponseData, m_framing));
        if (!meaning.isNull())
            state.StatusText = meaning;

        setMessageLine(MessageTexts::statusLine(state.StatusText, true));
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
    }
}
