#pragma once

// The tool without its widgets, on a real line: the real serial control over a
// pty, the engine in real time on Qt's event loop, a recorded window, and the
// simulated unit at the far end on its own thread. Like the main window, the
// rig shows a lost device closed (CommLost) when the control reports the loss,
// connected after the engine as the window is.

#include "session/exchangepresenter.h"
#include "engine/clock.h"
#include "tests/support/engineundertest.h"
#include "tests/support/memorypane.h"
#include "monitor/monitorlog.h"
#include "engine/qteventpass.h"
#include "link/qtserialcontrol.h"
#include "sim/simulatedunit.h"
#include "core/messageboxes.h"
#include "tests/support/recordingwindowlines.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class ToolRig : public QObject {
    Q_OBJECT
public:
    // The boxes that the window would show go to boxes.
    explicit ToolRig(MessageBoxes &boxes, const UnitConfig &config = UnitConfig());
    ~ToolRig() override;

    // Starts the unit on a pty and opens Comm 1, mapped to it, through CommOpen.
    bool start(QString *error);

    // The framed command of a catalogue entry, with empty boxes, by the rig's settings.
    QByteArray frameFor(const char *entryText) const;
    // A block in words: control characters by name ("ACK CR ENQ CR"), a frame
    // by its code ("frame DA"), the start or the end of one ("frame DA start",
    // "frame end"), anything else in hex ("? FE 7F").
    static QString blockToken(const QByteArray &block);

    // The monitor lines written since start (or the last clearRecords), one
    // token each: "SD:ENQ", "RD:frame DA", notes as they are ("Port lost"
    // for the note of a lost device, without its path).
    QStringList monitorTokens() const;
    // The unit's record of the line: "host ENQ", "unit ACK", and the line's
    // own events in brackets ("unit (line closed)").
    QStringList lineTokens() const;
    // Forgets the monitor, the message lines and the unit's record.
    void clearRecords();

    // Called at each receive event, before the engine gathers the block.
    std::function<void()> onReceive;
    // Whether the engine was gathering a block (receive events off) when the
    // control reported the device lost.
    bool gatheringAtLoss = false;

    MessageBoxes &boxes;
    // The tool's settings; change them before start.
    ResorceSettings settings;
    SimulatedUnit unit;
    RecordingWindowLines window;
    std::unique_ptr<QtSerialControl> MSComm1;
    MemoryPane pane;
    MonitorLog monitor{pane};
    SteadyClock clock;
    QtEventPass pass{clock};
    std::unique_ptr<EngineUnderTest> engine;
    std::unique_ptr<ExchangePresenter> presenter;

private:
    void MSComm1_OnComm();
};
