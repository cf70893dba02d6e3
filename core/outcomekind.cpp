#include "core/outcomekind.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<OutcomeKind, const char *>, 12> names = {{
    {OutcomeKind::Ok, "ok"},
    {OutcomeKind::NoResponse, "no-response"},
    {OutcomeKind::NakOverflow, "nak-overflow"},
    {OutcomeKind::Nak, "nak"},
    {OutcomeKind::Can, "can"},
    {OutcomeKind::Dle, "dle"},
    {OutcomeKind::BccOverflow, "bcc-overflow"},
    {OutcomeKind::Unexpected, "unexpected"},
    {OutcomeKind::SendError, "send-error"},
    {OutcomeKind::CannotSend, "cannot-send"},
    {OutcomeKind::Lost, "lost"},
    {OutcomeKind::Timeout, "timeout"},
}};

} // namespace

QString outcomeName(OutcomeKind kind)
{
    for (const auto &entry : names) {
        if (entry.first == kind)
            return QString::fromLatin1(entry.second);
    }
    return QString();
}

bool outcomeFromName(const QString &name, OutcomeKind *kind)
{
    for (const auto &entry : names) {
        if (name == QLatin1String(entry.second)) {
            *kind = entry.first;
            return true;
        }
    }
    return false;
}

QStringList outcomeNames()
{
    QStringList list;
    for (const auto &entry : names)
        list << QString::fromLatin1(entry.second);
    return list;
}

OutcomeKind outcomeOf(ExchangeResult::Outcome outcome)
{
    using Outcome = ExchangeResult::Outcome;
    switch (outcome) {
    case Outcome::Ok:
        return OutcomeKind::Ok;
    case Outcome::NoResponse:
        return OutcomeKind::NoResponse;
    case Outcome::Nak:
        return OutcomeKind::Nak;
    case Outcome::Can:
        return OutcomeKind::Can;
    case Outcome::Dle:
        return OutcomeKind::Dle;
    case Outcome::NakOverflow:
        return OutcomeKind::NakOverflow;
    case Outcome::BccOverflow:
        return OutcomeKind::BccOverflow;
    case Outcome::SendError:
    case Outcome::Failed: // in practice a control that could not send
        return OutcomeKind::SendError;
    case Outcome::CannotSend:
        return OutcomeKind::CannotSend;
    case Outcome::Lost:
        return OutcomeKind::Lost;
    case Outcome::Unexpected:
    case Outcome::NoStx:     // a block in a data frame's place that is none
    case Outcome::BccFailed:
    case Outcome::Aborted:   // the port closed under the step: the runner says why
        return OutcomeKind::Unexpected;
    }
    return OutcomeKind::Unexpected;
}
