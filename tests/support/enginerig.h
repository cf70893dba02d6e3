#pragma once

// The engine with everything it needs, in virtual time: an open fake line with
// receive events on, a scripted unit on it, an in-memory monitor in HEX mode,
// a recording window and recorded message boxes. Tests and fuzz targets drive
// rig.engine, script rig.unit and read what came out. PresentedEngine is the
// same engine and what it shows on a real line and clock (a network line).

#include "session/exchangepresenter.h"
#include "tests/support/fakeserialcontrol.h"
#include "tests/support/memorypane.h"
#include "monitor/monitorlog.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/scriptedunit.h"
#include "tests/support/engineundertest.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The engine on a line, clock and event pass given, with what the window
// shows of it: an in-memory monitor in HEX mode, a recording window and
// recorded message boxes, fed as the port session feeds them.
class PresentedEngine {
public:
    PresentedEngine(SerialControl &line, Clock &clock, EventPass &pass,
                    const FramingSettings &framing = FramingSettings());

    // The monitor's lines after the (empty) start-up text.
    QList<QByteArray> monitorLines() const;
    // The boxes as "title|text".
    QList<QString> boxes() const;

    RecordingBoxes reporter;
    MemoryPane pane;
    MonitorLog monitor{pane};
    RecordingWindowLines window;
    EngineUnderTest engine;
    ExchangePresenter presenter{engine, window, reporter}; // the lines and boxes, as the port session shows them
};

// The fake line and the virtual time of EngineRig, made before its engine.
struct VirtualLineParts {
    FakeSerialControl line;
    VirtualClock clock;
    VirtualEventPass pass{clock};
};

// The engine in virtual time on an open fake line, with a scripted unit on it.
class EngineRig : public VirtualLineParts, public PresentedEngine {
public:
    EngineRig();

    // Every text the host gave to Output.
    QList<QByteArray> sent() const { return line.outputs; }

    ScriptedUnit unit{line, clock, pass};
};
