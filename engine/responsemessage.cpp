#include "engine/engine.h"

#include "core/frameparser.h"
#include "core/responsecodes.h"

void Engine::ResponseMessage()
{
    // A failure leaves StatusText as it is: the verdict's message line shows
    // it after "Communication error.", and the step's failure beeps.
    try {
        if (!state.ResponseOK)
            return;
        const ResponseMeaning meaning = ResponseMeaningOf(ResponseCode(state.ResponseData, m_framing));
        if (meaning != ResponseMeaning::None)
            state.StatusText = ExchangeResult::Status::ofMeaning(meaning);
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
    }
}
