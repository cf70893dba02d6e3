#pragma once

// Every text of the window's message line (labMessage) and port status line
// (labCommStatus), and of the operator-facing message boxes, in one table:
// the outcome of each step by its kind, and the lines and boxes around it.
// Whoever shows such a line renders it here from the typed values (an
// exchange's result, core/exchangeresult.h); nobody compares such a text to
// learn what happened.

#include "core/portloss.h"
#include "core/exchangeresult.h"

#include <QByteArray>
#include <QString>

namespace MessageTexts {

// The message line at start-up.
extern const char StartupMessage[];
// The port status line while the port is closed.
extern const char PortClosedStatus[];

// StatusText in words. An outcome's text is fixed, except where it is made
// of its reason (Failed, Aborted, Lost: the reason alone) or refusal
// (CannotSend); a block without STX and a frame that failed its check without
// STX framing read as "Unexpected response", never as the success text. A
// response code's meaning reads as its words; nothing reads as empty.
QString statusText(const ExchangeResult::Status &status);
// Why a command did not go out, in words ("the unit is sending a block").
QString refusalText(ExchangeResult::Refusal refusal);

// The message line of a step's verdict: "Status : " and the StatusText, with
// "Communication error." and two blanks in front of the text after a failure.
QString statusLine(const QString &StatusText, bool ResponseOK);
// The message line of a result, as the step left it: the statusLine of its
// StatusText; after every attempt of a command was refused, the two-line text
// alone after "Status : "; empty (the line left alone) where a run-time error
// ended a command transaction, and for a result of no step.
QString messageLine(const ExchangeResult &result);

// The port status line once the port opened: "Comm port status : opened",
// CR LF, "Comm 1 : 9600,n,8,1".
QString portOpenedStatus(int port, const QByteArray &settings);
// The message line once the port opened.
QString portOpenComplete();
// The message line after CommOpen or CommClose failed: "Comm port setting error : " and why.
QString portSettingError(const QString &description);
// The message line after the device went away with the port open: the loss
// as the port layer words it ("Lost /dev/ttyUSB0: the device hung up"). No
// setting failed, so it carries no "setting error" prefix.
QString portLost(const PortLoss &loss);

// The message line for a command chosen in the list, and for one whose data
// could not be converted.
QString commandChosen(const QString &entry);
QString commandNotSent(const QString &entry);

// The boxes: Send Command with the port closed; every attempt refused.
QString settingErrorTitle();
QString portClosedNotice();
QString communicationErrorTitle();
// The failure box of the parameter conversion: the description, CR LF, " Please confirm data box".
QString confirmDataBox(const QString &description);

} // namespace MessageTexts
