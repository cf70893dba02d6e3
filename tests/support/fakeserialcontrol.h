#pragma once

// A serial control without a line, for fast deterministic tests. It records what
// the code under test sets and sends, can be told to fail at any member, and
// takes the unit's characters from the test (deliver), raising OnComm as the
// real control does: with comEvReceive whenever characters wait and the
// threshold is 1.

#include "core/linesettings.h"
#include "link/serialcontrol.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class FakeSerialControl : public SerialControl {
    Q_OBJECT
public:
    using SerialControl::SerialControl;

    void setCommPort(qint16 port) override;
    qint16 CommPort() const override;
    void setSettings(const LineSettings &settings) override;
    LineSettings Settings() const override;
    void setRTSEnable(bool enable) override;
    void setDTREnable(bool enable) override;
    void setPortOpen(bool open) override;
    bool PortOpen() const override;
    void setRThreshold(qint16 threshold) override;
    qint16 RThreshold() const override;
    int CommEvent() const override;
    PortLoss EventLoss() const override;
    int InBufferCount() const override;
    QByteArray Input() override;
    QByteArray InputAtMost(qsizetype maxCount) override;
    void Output(const QByteArray &text) override;

    // The member names that fail with SerialError ("setCommPort", "setSettings",
    // "setRTSEnable", "setDTREnable", "setPortOpen", "PortOpen", "setRThreshold",
    // "RThreshold", "InBufferCount", "Input", "Output", ...).
    QSet<QString> failing;
    QString failureDescription = QStringLiteral("Cannot open /dev/fake: No such file or directory");

    // What the code under test did, in order ("setCommPort 3", "setSettings 9600,e,7,1", ...).
    QList<QString> calls;
    // When true, setRThreshold is recorded in calls too ("setRThreshold 1").
    bool recordThreshold = false;
    // Every text given to Output, one entry per call.
    QList<QByteArray> outputs;
    // Called with each text once it has gone out (a scripted unit listens here).
    std::function<void(const QByteArray &)> onOutput;

    // The unit's characters arrive: they wait in the input, and OnComm is raised
    // (nested, at once) when the threshold is 1. raiseEvent false only queues them.
    void deliver(const QByteArray &bytes, bool raiseEvent = true);
    // Raises OnComm with another kind of event.
    void raiseEvent(int kind, const PortLoss &loss = PortLoss());
    // The device goes away: the port closes and one loss event is raised.
    void loseDevice(const PortLoss &loss);

private:
    void failIf(const char *member) const;

    qint16 m_port = 1;
    LineSettings m_settings; // as the real control starts
    bool m_open = false;
    qint16 m_threshold = 0;
    int m_event = 0;
    PortLoss m_eventLoss;
    QByteArray m_input;
};
