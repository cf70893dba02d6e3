/*
 * Turns the engine's verdicts and problems into the message line, the beep and the boxes. The
 * constructor connects both signals, and the two handlers share out a refused command: on
 * NakOverflow takeLineEvent() leaves the line and the beep alone, and takeProblem() sets the line
 * together with its notice.
 */
#include "session/exchangepresenter.h"

#include "core/messageboxes.h"
#include "core/messagetexts.h"
#include "engine/engine.h"
#include "link/windowlines.h"

ExchangePresenter::ExchangePresenter(Engine &engine, WindowLines &lines, MessageBoxes &boxes, QObject *parent)
    : QObject(parent), m_lines(lines), m_boxes(boxes)
{
    connect(&engine, &Engine::lineEvent, this, &ExchangePresenter::takeLineEvent);
    connect(&engine, &Engine::problem, this, &ExchangePresenter::takeProblem);
}

void ExchangePresenter::takeLineEvent(const LineEvent &event)
{
    if (event.kind != LineEvent::Kind::Verdict || event.outcome != LineEvent::Outcome::Finished)
        return;
    const ExchangeResult &result = event.result;
    using Step = ExchangeResult::Step;
    using Outcome = ExchangeResult::Outcome;
    // A command that every attempt refused showed its line with its notice;
    // one that a run-time error ended leaves the line and beeps not.
    const bool commandBoxed =
        result.step == Step::Command && (result.outcome == Outcome::NakOverflow || result.outcome == Outcome::Failed);
    const QString line = MessageTexts::messageLine(result);
    // An empty text leaves the earlier message line standing. A command that ended as Failed still
    // gets its line here, since its box does not set one.
    if (!line.isEmpty() && !(commandBoxed && result.outcome == Outcome::NakOverflow))
        m_lines.setMessageLine(line);
    // A step other than the command beeps whenever it is not ok, even with outcome Failed, because
    // commandBoxed covers the command alone.
    if (!result.ok && !commandBoxed)
        m_lines.beep();
}

void ExchangePresenter::takeProblem(const ExchangeProblem &problem)
{
    switch (problem.kind) {
    case ExchangeProblem::Kind::Error:
    case ExchangeProblem::Kind::Failure:
        m_boxes.showFailure(problem.description);
        return;
    case ExchangeProblem::Kind::UnknownFailure:
        m_boxes.showFailure(QStringLiteral("Unknown failure in the receive handler"));
        return;
    case ExchangeProblem::Kind::SendOverflow:
        m_lines.setMessageLine(MessageTexts::messageLine(problem.result));
        m_boxes.showNotice(MessageTexts::communicationErrorTitle(), MessageTexts::statusText(problem.result.status));
        return;
    }
}
