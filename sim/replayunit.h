#pragma once

// A recorded session played back as the unit on a pseudo-terminal (or a
// serial device): the replay (replaypeer.h) behind the simulated unit's line,
// with its pacing, transcript and pty. Every public member is safe to call
// from any thread.

#include "sim/replaypeer.h"
#include "sim/unitlinesettings.h"
#include "sim/unittranscript.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ReplayUnitPrivate;

// How a trace file sets up a replay: its header's line settings, or the
// caller's for a trace without one; a difference between the two is said.
struct ReplaySetup {
    UnitLineSettings line;
    ReplayOptions options;
    // "the trace was recorded at 19200,n,8,1; the replay serves 9600,e,7,1 as asked", or empty.
    QString settingsNote;

    // Reads the trace's header. lineAsked: the settings given on the command
    // line, or empty. False with the reason when the trace or the settings
    // are no good.
    static bool fromTrace(const QString &path, const QByteArray &lineAsked, ReplaySetup *setup, QString *error);
};

class ReplayUnit {
public:
    ReplayUnit(ReplaySourceOpener open, const UnitLineSettings &line, const ReplayOptions &options);
    ~ReplayUnit(); // stops the line and closes its pty

    ReplayUnit(const ReplayUnit &) = delete;
    ReplayUnit &operator=(const ReplayUnit &) = delete;

    bool start(QString *error = nullptr);
    bool startOnDevice(const QString &device, QString *error = nullptr);
    void stop();
    QString devicePath() const;

    std::optional<ReplayDivergence> divergence() const;
    bool playedToEnd() const;
    QString sourceError() const;

    QList<TranscriptEntry> transcript() const;
    void setTranscriptListener(std::function<void(const TranscriptEntry &)> listener);

private:
    std::unique_ptr<ReplayUnitPrivate> d;
};
