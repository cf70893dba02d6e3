#pragma once

// The two waits around one command, as a step of a run and a call from Python
// take them: before it, the quiet that the line needs (LineQuiet); after it,
// the road of the data that the unit announces, each block within
// ResponseWait of the one before, until the session completes the exchange.
// Both run the unit's event loop, so the line and the engine go on meanwhile.

#include <functional>

#include <QtGlobal>

class Clock;
class EventPass;
class LineQuiet;
class PortSession;

// The longest a command waits for a unit that keeps sending to fall quiet.
constexpr qint64 QuietWaitMaxMs = 5000;

// Until pauseMs from now have passed and the line is quiet, but no longer
// than QuietWaitMaxMs beyond the pause; at once once stop() says so.
void WaitForLineQuiet(const LineQuiet &quiet, Clock &clock, EventPass &pass, qint64 pauseMs,
                      const std::function<bool()> &stop);

// After the command went out: until done() (the exchange completed, or the
// caller ends it), or until nothing came for ResponseWait and CharWait since
// lastEventMs(), when the session is told that the road ran out.
void WaitForExchangeRoad(PortSession &session, Clock &clock, EventPass &pass, const std::function<bool()> &done,
                         const std::function<qint64()> &lastEventMs);
