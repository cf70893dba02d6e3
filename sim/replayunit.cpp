/*
 * Puts a recorded session behind a unit's line, so that a host can talk to a recording through a
 * pty or a serial device. ReplaySetup::fromTrace settles the line settings first; the caller then
 * hands them, with an opener for the records, to ReplayUnit. There the peer works out the answers,
 * the line runs it on a thread, and the public calls are passed on to the peer, the line or the
 * transcript.
 */
#include "sim/replayunit.h"

#include "monitor/tracereader.h"
#include "sim/devicechannel.h"
#include "sim/ptyhost.h"
#include "sim/unitline.h"

class ReplayUnitPrivate {
public:
    ReplayUnitPrivate(ReplaySourceOpener open, const UnitLineSettings &line, const ReplayOptions &options)
        : line(line), peer(std::move(open), options), unitLine(line, peer, transcript)
    {
    }

    UnitLineSettings line;
    UnitTranscript transcript;
    ReplayPeer peer;
    UnitLine unitLine; // last: its thread uses the members above
};

bool ReplaySetup::fromTrace(const QString &path, const QByteArray &lineAsked, ReplaySetup *setup, QString *error)
{
    TraceReader reader;
    if (!reader.open(path)) {
        *error = reader.error();
        return false;
    }
    // Works on a copy, so a failure leaves the caller's setup as it was.
    ReplaySetup result = *setup;
    const QByteArray recorded =
        reader.hasHeader() && reader.header().line ? reader.header().line->text() : QByteArray();
    // The caller's settings win, then the trace header's, then those already in setup: 9600,e,7,1
    // asked for a trace recorded at 19200,n,8,1 serves 9600,e,7,1.
    const QByteArray chosen = !lineAsked.isEmpty() ? lineAsked : !recorded.isEmpty() ? recorded : result.line.text();
    QString reason;
    if (!UnitLineSettings::parse(chosen, &result.line, &reason)) {
        *error = lineAsked.isEmpty() ? QStringLiteral("%1: the trace's line settings %2: %3")
                                           .arg(path, QString::fromLatin1(chosen), reason)
                                     : QStringLiteral("--line: %1").arg(reason);
        return false;
    }
    if (!lineAsked.isEmpty() && !recorded.isEmpty()) {
        UnitLineSettings recordedSettings;
        // The parsed settings are compared, not their texts; a header that does not parse counts
        // as a difference.
        if (!UnitLineSettings::parse(recorded, &recordedSettings) || recordedSettings != result.line)
            result.settingsNote = QStringLiteral("the trace was recorded at %1; the replay serves %2 as asked")
                                      .arg(QString::fromLatin1(recorded), QString::fromLatin1(result.line.text()));
    } else if (recorded.isEmpty() && lineAsked.isEmpty()) {
        result.settingsNote = QStringLiteral("the trace does not say its line settings; the replay serves %1")
                                  .arg(QString::fromLatin1(result.line.text()));
    }
    // Follows the settings served, in whole microseconds rounded down, even where the trace was
    // recorded at others.
    result.options.characterTimeUs = result.line.characterTimeNs() / 1000;
    *setup = result;
    return true;
}

ReplayUnit::ReplayUnit(ReplaySourceOpener open, const UnitLineSettings &line, const ReplayOptions &options)
    : d(std::make_unique<ReplayUnitPrivate>(std::move(open), line, options))
{
}

ReplayUnit::~ReplayUnit()
{
    stop();
}

bool ReplayUnit::start(QString *error)
{
    return d->unitLine.start(std::make_unique<PtyHost>(d->line), error);
}

bool ReplayUnit::startOnDevice(const QString &device, QString *error)
{
    return d->unitLine.start(std::make_unique<DeviceChannel>(device, d->line), error);
}

void ReplayUnit::stop()
{
    d->unitLine.stop();
}

QString ReplayUnit::devicePath() const
{
    return d->unitLine.devicePath();
}

std::optional<ReplayDivergence> ReplayUnit::divergence() const
{
    // The peer keeps its report under a lock of its own, so this can be asked while the line runs.
    return d->peer.divergence();
}

bool ReplayUnit::playedToEnd() const
{
    return d->peer.playedToEnd();
}

QString ReplayUnit::sourceError() const
{
    return d->peer.sourceError();
}

QList<TranscriptEntry> ReplayUnit::transcript() const
{
    return d->transcript.entries();
}

void ReplayUnit::setTranscriptListener(std::function<void(const TranscriptEntry &)> listener)
{
    d->transcript.setListener(std::move(listener));
}
