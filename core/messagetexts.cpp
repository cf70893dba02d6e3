#include "core/messagetexts.h"

#include <array>
#include <utility>

namespace MessageTexts {

const char StartupMessage[] = "Message : Please open communication port on pull down menu.";
const char PortClosedStatus[] = "Comm port status : closed";

namespace {

using Outcome = ExchangeResult::Outcome;

// The StatusText of every outcome that has a fixed one.
const std::array<std::pair<Outcome, const char *>, 11> outcomeTexts = {{
    {Outcome::Ok, "Command and response OK"},
    {Outcome::NoResponse, "No response"},
    {Outcome::Nak, "[NAK] Received"},
    {Outcome::Can, "[CAN] Received"},
    {Outcome::Dle, "[DLE] Received"},
    // The overflow stands in front of the last answer's text, always NAK's.
    {Outcome::NakOverflow, "Communication Data Error. Data send overflow.\r\n[NAK] Received"},
    {Outcome::BccOverflow, "Communication Data Error\r\nNAK send overflow"},
    {Outcome::Unexpected, "Unexpected response"},
    // A failed check never reads as a success: "Communication error." and
    // "OK" at once would tell the operator nothing.
    {Outcome::NoStx, "Unexpected response"},
    {Outcome::BccFailed, "Unexpected response"},
    {Outcome::SendError, "Send error"},
}};

const char StatusPrefix[] = "Status : ";
const char CommunicationError[] = "Communication error.  ";

} // namespace

QString statusText(const ExchangeResult::Status &status)
{
    using Holds = ExchangeResult::Status::Holds;
    if (status.holds == Holds::Nothing)
        return QString();
    if (status.holds == Holds::Meaning)
        return ResponseMeaningText(status.meaning);
    if (status.outcome == Outcome::CannotSend)
        return QStringLiteral("Command not sent: ") + refusalText(status.refusal);
    for (const auto &entry : outcomeTexts) {
        if (entry.first == status.outcome)
            return QString::fromLatin1(entry.second);
    }
    return status.reason; // Failed, Aborted, Lost
}

QString refusalText(ExchangeResult::Refusal refusal)
{
    switch (refusal) {
    case ExchangeResult::Refusal::UnitSending:
        return QStringLiteral("the unit is sending a block");
    case ExchangeResult::Refusal::ExchangeUnderWay:
        return QStringLiteral("an exchange with the unit is under way");
    case ExchangeResult::Refusal::None:
        break;
    }
    return QString();
}

QString statusLine(const QString &StatusText, bool ResponseOK)
{
    // "No response" with ResponseOK false gives "Status : Communication error.  No response".
    return QLatin1String(StatusPrefix) + (ResponseOK ? QString() : QLatin1String(CommunicationError)) + StatusText;
}

QString messageLine(const ExchangeResult &result)
{
    using Step = ExchangeResult::Step;
    if (result.step == Step::None)
        return QString();
    if (result.step == Step::Command && result.outcome == Outcome::Failed)
        return QString(); // the run-time error's box says it; the line keeps what it showed
    if (result.step == Step::Command && result.outcome == Outcome::NakOverflow)
        return QLatin1String(StatusPrefix) + statusText(result.status);
    return statusLine(statusText(result.status), result.ok);
}

QString portOpenedStatus(int port, const QByteArray &settings)
{
    return QStringLiteral("Comm port status : opened\r\nComm ") + QString::number(port) + QStringLiteral(" : ")
        + QString::fromLatin1(settings);
}

QString portOpenComplete()
{
    return QStringLiteral("Comm port open complete");
}

QString portSettingError(const QString &description)
{
    return QStringLiteral("Comm port setting error : ") + description;
}

QString portLost(const PortLoss &loss)
{
    return loss.description();
}

QString commandChosen(const QString &entry)
{
    return QStringLiteral("Command : ") + entry;
}

QString commandNotSent(const QString &entry)
{
    return QStringLiteral("Command : ") + entry + QStringLiteral(" not sent. Please confirm data box.");
}

QString settingErrorTitle()
{
    return QStringLiteral("Setting Error");
}

QString portClosedNotice()
{
    return QStringLiteral("Comm port closed! Please open comm port.");
}

QString communicationErrorTitle()
{
    return QStringLiteral("Communication Error");
}

QString confirmDataBox(const QString &description)
{
    // The line break comes from here, so a description that ends in one of its own leaves an empty
    // line in the box.
    return description + QLatin1String("\r\n Please confirm data box");
}

} // namespace MessageTexts
