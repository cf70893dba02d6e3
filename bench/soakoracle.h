#pragma once

// What the tool must have done in one exchange, worked out from the simulated
// unit's transcript alone: the host's side of the protocol (command
// transaction, receive handler, data frame check, response message) run over
// the blocks that the unit put on the line, at the times it put them there.
//
// The tool gathers a block until the line has been quiet for CharWait, and
// waits ResponseWait for each answer; both are judged from the transcript's
// times. Where a time lies so close to one of those limits that the clock's
// resolution decides, both readings are tried, and the tool must match one of
// them. The times at which the tool sent its blocks are taken from its own
// monitor lines, so that each wait begins where the tool's did.

#include "bench/timedpane.h"
#include "core/portloss.h"
#include "sim/unittranscript.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class SoakOracle {
public:
    // The host's fields and settings before the exchange.
    struct HostState {
        QString StatusText;
        QByteArray ResponseData;
        bool ResponseOK = false;
        bool DataExpected = false;
        bool DataReceived = false;
        QString messageLine;
    };

    struct Input {
        HostState before;
        quint8 bccMode = 1;
        QByteArray frame;         // the command's frame; empty when no command was sent
        QList<TranscriptEntry> transcript;
        qint64 unitStartNs = 0;   // CLOCK_MONOTONIC of the transcript's zero
        qint64 characterNs = 0;   // one character on the line
        QList<TimedPane::Insert> monitor; // the tool's monitor lines of the exchange
        int charWaitMs = 80;
        int responseWaitMs = 1000;
        int retryMax = 3;
        // What the control tells when the unit closes the line (the device,
        // "the device hung up"): the outcome of an exchange that it ends.
        PortLoss loss;
    };

    // One monitor line: "SD:", "RD:" or a note, and its block.
    struct MonitorLine {
        QByteArray prefix;
        QByteArray block;
        bool operator==(const MonitorLine &other) const { return prefix == other.prefix && block == other.block; }
    };

    struct Outcome {
        HostState after;
        QByteArray lineBytes;          // what the host put on the line before it closed
        QList<MonitorLine> monitor;
        QStringList boxTitles;
        int beeps = 0;
        bool lineClosed = false;       // the unit closed the line during the exchange
        int choicePoints = 0;          // readings left to the clock's resolution
    };

    // Every outcome that the transcript allows (one, unless a time lay on a limit).
    static QList<Outcome> expected(const Input &input);

    // The tool's monitor lines, taken apart (HEX mode).
    static QList<MonitorLine> parseMonitor(const QList<TimedPane::Insert> &inserts);
    // The host's bytes as the transcript shows them, masked as it masks them.
    static QByteArray hostBytes(const QList<TranscriptEntry> &transcript);
    // A block as readable hex.
    static QString hex(const QByteArray &block);
};
