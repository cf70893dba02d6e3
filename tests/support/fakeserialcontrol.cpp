/*
 * Keeps the line's whole state in plain members, so that setters, reads and events work at once
 * and without a device. Characters enter through deliver, wait in one buffer and leave through
 * Input or InputAtMost; sent texts go to outputs and then to onOutput. Signals are emitted
 * directly after the state they report has been stored.
 */
#include "tests/support/fakeserialcontrol.h"

void FakeSerialControl::failIf(const char *member) const
{
    // Callers check this before they touch any state, so a call made to fail is neither recorded
    // nor half done.
    if (failing.contains(QLatin1String(member)))
        throw SerialError(failureDescription);
}

void FakeSerialControl::setCommPort(qint16 port)
{
    failIf("setCommPort");
    calls << QStringLiteral("setCommPort %1").arg(port);
    m_port = port;
}

qint16 FakeSerialControl::CommPort() const
{
    failIf("CommPort");
    return m_port;
}

void FakeSerialControl::setSettings(const LineSettings &settings)
{
    failIf("setSettings");
    calls << QStringLiteral("setSettings ") + QString::fromLatin1(settings.text());
    m_settings = settings;
}

LineSettings FakeSerialControl::Settings() const
{
    failIf("Settings");
    return m_settings;
}

void FakeSerialControl::setRTSEnable(bool enable)
{
    failIf("setRTSEnable");
    calls << QStringLiteral("setRTSEnable %1").arg(enable);
}

void FakeSerialControl::setDTREnable(bool enable)
{
    failIf("setDTREnable");
    calls << QStringLiteral("setDTREnable %1").arg(enable);
}

void FakeSerialControl::setPortOpen(bool open)
{
    failIf("setPortOpen");
    calls << QStringLiteral("setPortOpen %1").arg(open);
    m_open = open;
    // Unread characters do not survive a close: after reopening, the count starts from 0.
    if (!open)
        m_input.clear();
}

bool FakeSerialControl::PortOpen() const
{
    failIf("PortOpen");
    return m_open;
}

void FakeSerialControl::setRThreshold(qint16 threshold)
{
    failIf("setRThreshold");
    if (recordThreshold)
        calls << QStringLiteral("setRThreshold %1").arg(threshold);
    m_threshold = threshold;
}

qint16 FakeSerialControl::RThreshold() const
{
    failIf("RThreshold");
    return m_threshold;
}

int FakeSerialControl::CommEvent() const
{
    failIf("CommEvent");
    return m_event;
}

PortLoss FakeSerialControl::EventLoss() const
{
    return m_eventLoss;
}

int FakeSerialControl::InBufferCount() const
{
    failIf("InBufferCount");
    return int(m_input.size());
}

QByteArray FakeSerialControl::Input()
{
    failIf("Input");
    QByteArray taken;
    taken.swap(m_input);
    return taken;
}

QByteArray FakeSerialControl::InputAtMost(qsizetype maxCount)
{
    // Goes by the same name as Input, so one entry in failing stops both reads.
    failIf("Input");
    // With "ABCDE" waiting, a maxCount of 3 gives "ABC" and leaves "DE"; a negative one takes
    // nothing.
    const QByteArray taken = m_input.left(qMax<qsizetype>(maxCount, 0));
    m_input.remove(0, taken.size());
    return taken;
}

void FakeSerialControl::Output(const QByteArray &text)
{
    failIf("Output");
    if (!m_open)
        throw SerialError(QStringLiteral("Cannot write to /dev/fake: the port is closed"));
    // Recorded before the callback, which may deliver an answer and so run OnComm handlers before
    // Output returns.
    outputs << text;
    if (onOutput)
        onOutput(text);
}

void FakeSerialControl::deliver(const QByteArray &bytes, bool raiseEvent)
{
    m_input += bytes;
    // Looks at the whole buffer, so an empty delivery still raises the event when earlier
    // characters wait.
    if (raiseEvent && m_threshold == 1 && !m_input.isEmpty()) {
        m_event = CommEvents::comEvReceive;
        emit OnComm();
    }
}

void FakeSerialControl::raiseEvent(int kind, const PortLoss &loss)
{
    m_event = kind;
    m_eventLoss = loss;
    emit OnComm();
}

void FakeSerialControl::loseDevice(const PortLoss &loss)
{
    // Closed and emptied first, so handlers of either signal find the port gone. EventLoss changes
    // only in raiseEvent; a DeviceLost handler must use its argument.
    m_open = false;
    m_input.clear();
    emit DeviceLost(loss);
    raiseEvent(CommEvents::comEvDeviceLost, loss);
}
