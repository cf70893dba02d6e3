#pragma once

// A simulated unit at the far end of a serial control, in virtual time: the
// host's engine drives the control as it drives a real port, and the unit's
// own protocol and model (sim/unitprotocol.h) answer, without a pty or a
// thread of their own. Time is the virtual clock's, and every character is
// on the line when it would be at the unit's baud rate: a host block reaches
// the unit when its last character has arrived and four character times of
// quiet (3 ms at least) have passed, as the unit's line gathers it; the
// answers begin after the unit's reaction delay and each block arrives whole
// when its last character would. Everything happens as a happening of the
// virtual event pass, nested inside whatever wait runs then.
//
// Unlike the test fakes it records nothing, so that a run of any length keeps
// the same few bytes. Host and unit are taken to share their line settings;
// a hang-up fault closes the line for good (the device is lost).

#include "link/serialcontrol.h"
#include "sim/faultqueue.h"
#include "sim/unitconfig.h"
#include "sim/unitprotocol.h"
#include "sim/unitstate.h"

#include <QByteArray>
#include <QList>

#include <limits>

class VirtualClock;
class VirtualEventPass;

class VirtualUnitLine : public SerialControl {
    Q_OBJECT
public:
    // config.lineSettings paces the line; false from isValid() when it cannot be read.
    VirtualUnitLine(const UnitConfig &config, VirtualClock &clock, VirtualEventPass &pass);

    bool isValid() const { return m_characterNs > 0; }
    // What the steps arm.
    FaultQueue &faults() { return m_faults; }

    void setCommPort(qint16 port) override { m_port = port; }
    qint16 CommPort() const override { return m_port; }
    void setSettings(const LineSettings &settings) override { m_settings = settings; }
    LineSettings Settings() const override { return m_settings; }
    void setRTSEnable(bool) override {}
    void setDTREnable(bool) override {}
    void setPortOpen(bool open) override;
    bool PortOpen() const override { return m_open; }
    void setRThreshold(qint16 threshold) override { m_threshold = threshold; }
    qint16 RThreshold() const override { return m_threshold; }
    int CommEvent() const override { return m_event; }
    PortLoss EventLoss() const override { return m_eventLoss; }
    int InBufferCount() const override { return int(m_input.size()); }
    QByteArray Input() override;
    QByteArray InputAtMost(qsizetype maxCount) override;
    void Output(const QByteArray &text) override;

private:
    static constexpr qint64 Never = std::numeric_limits<qint64>::max();

    qint64 blockGapNs() const;
    // The host's block is complete when quiet has followed it long enough;
    // what came as one is taken block by block, each once the answers to the
    // one before are out.
    void lookAtReceived();
    void handleBlock(const QByteArray &block);
    // The unit's blocks onto the line from notBeforeNs on, one after another;
    // the protocol hears that they are out when the last one is.
    void send(const QList<UnitSend> &sends, qint64 notBeforeNs);
    void arrive(const QByteArray &bytes);
    void sendsDone();
    // The protocol's next deadline as a happening, unless one comes as early.
    void scheduleWake();
    void wake();
    void loseLine();

    VirtualClock &m_clock;
    VirtualEventPass &m_pass;
    qint64 m_characterNs = 0;
    FaultQueue m_faults;
    UnitState m_state;
    ModelPeer m_peer;

    // The host's side.
    qint16 m_port = 1;
    LineSettings m_settings;
    bool m_open = false;
    bool m_lost = false;
    qint16 m_threshold = 0;
    int m_event = 0;
    PortLoss m_eventLoss;
    QByteArray m_input;

    // The unit's side.
    QByteArray m_received;       // the host's block so far
    QList<QByteArray> m_pendingBlocks; // gathered as one, told apart, not yet answered
    qint64 m_receivedLastNs = 0; // when its last character arrives
    qint64 m_hostLineFreeNs = 0; // the host's characters still on the way end here
    bool m_sending = false;      // the unit's blocks are on their way
    qint64 m_nextWakeNs = Never; // the wake scheduled and not yet run
    quint64 m_wakeToken = 0;     // of that wake; the others are stale
};
