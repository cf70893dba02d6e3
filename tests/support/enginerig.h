#pragma once

// The engine with everything it needs, in virtual time: an open fake line with
// receive events on, a scripted unit on it, an in-memory monitor in HEX mode,
// a recording window and recorded message boxes. Tests and fuzz targets drive
// rig.engine, script rig.unit and read what came out.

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

class EngineRig {
public:
    EngineRig();

    // The monitor's lines after the (empty) start-up text.
    QList<QByteArray> monitorLines() const;
    // Every text the host gave to Output.
    QList<QByteArray> sent() const { return line.outputs; }
    // The boxes as "title|text".
    QList<QString> boxes() const;

    RecordingBoxes reporter;
    MemoryPane pane;
    MonitorLog monitor{pane};
    FakeSerialControl line;
    VirtualClock clock;
    VirtualEventPass pass{clock};
    RecordingWindowLines window;
    EngineUnderTest engine{line, clock, pass};
    ExchangePresenter presenter{engine, window, reporter}; // the lines and boxes, as the port session shows them
    ScriptedUnit unit{line, clock, pass};
};
