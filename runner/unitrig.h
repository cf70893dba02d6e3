#pragma once

// What one unit's run stands on, all made on the unit's thread: the message
// boxes recorded for its steps, the headless window, the serial control (the
// target's port, or a line of the caller's), the clock and the event pass, the
// step limit that every pass goes through, and the port session over them.
// Whoever holds it closes the port while its own receivers are still whole.

#include "engine/clock.h"
#include "engine/eventpass.h"
#include "link/serialcontrol.h"
#include "runner/headlesswindow.h"
#include "runner/messagerecorder.h"
#include "runner/steplimit.h"
#include "runner/unittarget.h"
#include "session/portsession.h"

#include <memory>

// What the session runs on in place of the target's serial port in real time:
// a line and a clock of the caller's (a bench runs many steps in virtual time
// this way). Null members: a DeviceSerialControl on the target's device, a steady
// clock and Qt's event loop. The caller keeps what it gives alive.
struct UnitSessionLine {
    SerialControl *control = nullptr;
    Clock *clock = nullptr;         // with eventPass, or neither
    EventPass *eventPass = nullptr;
};

class UnitRig {
public:
    UnitRig(const UnitTarget &target, const UnitSessionLine &line);
    UnitRig(const UnitRig &) = delete;
    UnitRig &operator=(const UnitRig &) = delete;

    MessageRecorder &boxes() { return m_boxes; }
    HeadlessWindow &window() { return m_window; }
    StepLimit &limit() { return m_limit; }
    PortSession &session() { return m_session; }
    // The session's, by the names the steps use.
    const ResorceSettings &settings() const { return m_session.settings(); }
    Engine &engine() { return m_session.engine(); }
    Clock &clock() { return m_session.clock(); }
    EventPass &pass() { return m_session.eventPass(); }

private:
    MessageRecorder m_boxes;
    HeadlessWindow m_window;
    std::unique_ptr<SerialControl> m_ownControl; // the target's port, unless a line was given
    std::unique_ptr<Clock> m_ownClock;           // steady time, unless a clock was given
    std::unique_ptr<EventPass> m_ownPass;        // Qt's event loop, unless a pass was given
    StepLimit m_limit;                           // every pass of the session goes through it
    PortSession m_session;
};
