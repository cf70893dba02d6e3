/*
 * Joins a modelled unit to a line and passes each call on to the part that owns the matter: cards
 * and framing to the state, faults to their queue, starts and hang-ups to the line. The peer that
 * answers for the line shares that state and queue, so a change made here reaches the running unit
 * through them. Bad line settings do not fail the constructor; they are reported on start.
 */
#include "sim/simulatedunit.h"

#include "sim/devicechannel.h"
#include "sim/faultqueue.h"
#include "sim/faultscript.h"
#include "sim/ptyhost.h"
#include "sim/unitline.h"
#include "sim/unitprotocol.h"
#include "sim/unitlinesettings.h"
#include "sim/unitstate.h"

#include <QStringList>

class SimulatedUnitPrivate {
public:
    // Members are built in the order of their declaration. Parsing writes line and lineError, so
    // both must stay declared before lineValid, or their own construction would come after the
    // parse and undo it.
    explicit SimulatedUnitPrivate(const UnitConfig &config)
        : lineValid(UnitLineSettings::parse(config.lineSettings, &line, &lineError)),
          state(config),
          peer(faults, state),
          unitLine(line, peer, transcript)
    {
    }

    // Serves the unit on a channel not yet open: a new pty, or a device.
    bool serveOn(std::unique_ptr<UnitChannel> channel, QString *error)
    {
        // The channel was already made from these settings; on this return it is destroyed without
        // being served.
        if (!lineValid) {
            if (error)
                *error = lineError;
            return false;
        }
        return unitLine.start(std::move(channel), error);
    }

    bool handleCard(UnitState::CardAction action, QString *reason)
    {
        if (!state.handleCard(action, reason))
            return false;
        // Comes after the state has changed, so that the woken line finds the card's change; a
        // refused action wakes nothing.
        unitLine.wake();
        return true;
    }

    UnitLineSettings line;
    QString lineError;
    bool lineValid = false;
    UnitState state;
    FaultQueue faults;
    UnitTranscript transcript;
    ModelPeer peer;
    UnitLine unitLine; // last: its thread uses the members above
};

SimulatedUnit::SimulatedUnit(const UnitConfig &config) : d(std::make_unique<SimulatedUnitPrivate>(config)) {}

SimulatedUnit::~SimulatedUnit()
{
    stop();
}

bool SimulatedUnit::start(QString *error)
{
    return d->serveOn(std::make_unique<PtyHost>(d->line), error);
}

bool SimulatedUnit::startOnDevice(const QString &device, QString *error)
{
    return d->serveOn(std::make_unique<DeviceChannel>(device, d->line), error);
}

void SimulatedUnit::stop()
{
    d->unitLine.stop();
}

bool SimulatedUnit::isRunning() const
{
    return d->unitLine.isRunning();
}

QString SimulatedUnit::devicePath() const
{
    return d->unitLine.devicePath();
}

void SimulatedUnit::hangUp()
{
    d->unitLine.hangUp();
}

bool SimulatedUnit::reconnect(QString *error)
{
    return d->unitLine.reconnect(error);
}

bool SimulatedUnit::isLineUp() const
{
    return d->unitLine.isLineUp();
}

bool SimulatedUnit::insertCard(QString *reason)
{
    return d->handleCard(UnitState::CardAction::Insert, reason);
}

bool SimulatedUnit::removeCard(QString *reason)
{
    return d->handleCard(UnitState::CardAction::Remove, reason);
}

void SimulatedUnit::setBccMode(quint8 mode)
{
    d->state.setBccMode(mode);
}

void SimulatedUnit::setCrAnswers(bool on)
{
    d->state.setCrAnswers(on);
}

void SimulatedUnit::setReactionDelay(int ms)
{
    d->state.setReactionDelay(ms);
}

bool SimulatedUnit::armFault(const Fault &fault, QString *reason)
{
    // The fault is judged by the BCC mode of this moment; a later setBccMode does not pass through
    // this check again.
    return d->faults.arm(fault, d->state.framing().bccMode, reason);
}

void SimulatedUnit::clearFaults()
{
    d->faults.clear();
}

QList<Fault> SimulatedUnit::armedFaults() const
{
    return d->faults.armed();
}

QString SimulatedUnit::status() const
{
    // Each part is fetched by a call of its own, so the text is no single snapshot while the unit
    // runs. With nothing armed it ends in "faults: none".
    QStringList armed;
    for (const Fault &fault : d->faults.armed())
        armed << FaultScript::describe(fault);
    return QStringList{QStringLiteral("line %1, %2, %3")
                           .arg(QString::fromLatin1(d->line.text()), d->state.describeFraming(),
                                d->unitLine.describe()),
                       d->state.describeModel(),
                       QStringLiteral("faults: %1")
                           .arg(armed.isEmpty() ? QStringLiteral("none") : armed.join(QStringLiteral("; ")))}
        .join(QLatin1Char('\n'));
}

QList<TranscriptEntry> SimulatedUnit::transcript() const
{
    return d->transcript.entries();
}

void SimulatedUnit::clearTranscript()
{
    d->transcript.clear();
}

void SimulatedUnit::setTranscriptListener(std::function<void(const TranscriptEntry &)> listener)
{
    d->transcript.setListener(std::move(listener));
}
