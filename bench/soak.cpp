// The soak: many commands chosen at random from the catalogue, sent through the
// engine to the simulated unit over a real pty, with faults armed at random.
// Each exchange is judged against what the unit's own transcript says the
// tool had to do (SoakOracle): the status text, ResponseOK, the flags, the
// message line, the bytes on the line, the monitor lines, the beeps and boxes.
// Prints commands per second, the mismatches (there must be none) and how much
// resident memory grew beyond the monitor's text (at most 5 MB).
//
//   soak [--count 1000] [--seed N] [--fault-rate 0.2] [--gap-max 200] [--fault "data split gap 120"]
//        [--verbose]

#include "bench/linerig.h"
#include "bench/processstats.h"
#include "bench/soakactions.h"
#include "bench/soakoracle.h"
#include "core/messagetexts.h"

#include "sim/faultscript.h"
#include "core/protocolsettings.h"
#include "sim/unittranscript.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double memoryBoundMb = 5.0;
// Quiet on the line that ends an exchange. After announcements the unit may
// speak again once its own 1000 ms wait for the host has run out.
constexpr int announcementQuietMs = 1400;

// True when the unit may still have something to announce: it was asked to
// (a card action, a holding time) or it announced on its own, and the last
// thing on the line is not its closing EOT answered by the host.
bool announcementMayResume(const QList<TranscriptEntry> &transcript, const Action &action)
{
    bool announced = action.kind != Action::Command || action.holdMs > 0;
    QList<TranscriptEntry> blocks;
    for (const TranscriptEntry &entry : transcript) {
        if (entry.block.isEmpty())
            continue;
        blocks.append(entry);
        if (entry.direction == TranscriptEntry::UnitToHost && entry.block == QByteArray(1, '\x05'))
            announced = true;
    }
    if (!announced)
        return false;
    const bool closed = blocks.size() >= 2 && blocks.at(blocks.size() - 2).direction == TranscriptEntry::UnitToHost
                        && blocks.at(blocks.size() - 2).block == QByteArray(1, '\x04')
                        && blocks.last().direction == TranscriptEntry::HostToUnit;
    return !closed;
}

// The first difference between what the tool did and one outcome the
// transcript allows; empty when there is none.
QString difference(const SoakOracle::Outcome &expected, const LineRig &rig, const QByteArray &lineBytes,
                   const QList<SoakOracle::MonitorLine> &monitor, const QStringList &boxTitles, int beeps)
{
    const TransactionState &state = rig.engine.transactionState();
    const SoakOracle::HostState &want = expected.after;
    auto both = [](const QString &w, const QString &g) {
        return QStringLiteral(" expected \"%1\", got \"%2\"").arg(w, g);
    };
    if (MessageTexts::statusText(state.StatusText) != want.StatusText)
        return QStringLiteral("StatusText") + both(want.StatusText, MessageTexts::statusText(state.StatusText));
    if (state.ResponseOK != want.ResponseOK)
        return QStringLiteral("ResponseOK expected %1").arg(want.ResponseOK);
    if (state.DataExpected != want.DataExpected)
        return QStringLiteral("DataExpected expected %1").arg(want.DataExpected);
    if (state.DataReceived != want.DataReceived)
        return QStringLiteral("DataReceived expected %1").arg(want.DataReceived);
    if (lineBytes != expected.lineBytes)
        return QStringLiteral("bytes on the line") + both(SoakOracle::hex(expected.lineBytes), SoakOracle::hex(lineBytes));
    if (monitor != expected.monitor) {
        for (int i = 0; i < qMax(monitor.size(), expected.monitor.size()); ++i) {
            const QString w = i < expected.monitor.size()
                                  ? QString::fromLatin1(expected.monitor[i].prefix) + SoakOracle::hex(expected.monitor[i].block)
                                  : QStringLiteral("(nothing)");
            const QString g = i < monitor.size()
                                  ? QString::fromLatin1(monitor[i].prefix) + SoakOracle::hex(monitor[i].block)
                                  : QStringLiteral("(nothing)");
            if (w != g)
                return QStringLiteral("monitor line %1").arg(i + 1) + both(w, g);
        }
    }
    QStringList wantBoxes = expected.boxTitles;
    if (expected.lineClosed)
        wantBoxes << QStringLiteral("Warning"); // the loss, reported once
    QStringList gotBoxes = boxTitles;
    wantBoxes.sort();
    gotBoxes.sort();
    if (wantBoxes != gotBoxes)
        return QStringLiteral("message boxes") + both(wantBoxes.join(QLatin1Char(',')), gotBoxes.join(QLatin1Char(',')));
    if (beeps != expected.beeps)
        return QStringLiteral("beeps expected %1, got %2").arg(expected.beeps).arg(beeps);
    // After a loss the message line shows the loss or the outcome, by timing.
    if (!expected.lineClosed && rig.window.messageLine != want.messageLine)
        return QStringLiteral("message line") + both(want.messageLine, rig.window.messageLine);
    if (state.Sending || rig.engine.isBusy())
        return QStringLiteral("an exchange is still marked as running");
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Random commands with random faults against the simulated unit"));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Commands to run (1000)."),
                                         QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the random choices (from the clock)."),
                                        QStringLiteral("n"));
    const QCommandLineOption rateOption(QStringLiteral("fault-rate"),
                                        QStringLiteral("Share of commands with a fault armed (0.2)."),
                                        QStringLiteral("r"), QStringLiteral("0.2"));
    const QCommandLineOption gapOption(QStringLiteral("gap-max"),
                                       QStringLiteral("Longest pause inside a split block, ms (200)."),
                                       QStringLiteral("ms"), QStringLiteral("200"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Arm this fault (\"data split gap 120\") instead of one at random."),
                                         QStringLiteral("fault"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("One line per command."));
    const QCommandLineOption traceOption(QStringLiteral("trace"),
                                         QStringLiteral("The transcript and monitor of every command."));
    parser.addOptions({countOption, seedOption, rateOption, gapOption, faultOption, verboseOption, traceOption});
    parser.process(app);

    const int count = qMax(1, parser.value(countOption).toInt());
    const quint64 seed = parser.isSet(seedOption) ? parser.value(seedOption).toULongLong()
                                                  : quint64(QDateTime::currentMSecsSinceEpoch());
    const double faultRate = qBound(0.0, parser.value(rateOption).toDouble(), 1.0);
    const int gapMaxMs = qBound(0, parser.value(gapOption).toInt(), 2000);
    const bool trace = parser.isSet(traceOption);
    const bool verbose = trace || parser.isSet(verboseOption);
    Fault fixedFault;
    const bool haveFixedFault = parser.isSet(faultOption);
    if (haveFixedFault) {
        QString why;
        if (!FaultScript::parse(parser.value(faultOption).toLatin1(), &fixedFault, &why)) {
            std::printf("--fault: %s\n", qPrintable(why));
            return 0;
        }
    }
    // Inside an exchange the line is never quiet for longer than the unit's
    // reaction, or the pause inside a split block.
    const int quietMs = qMax(150, gapMaxMs + 60);

    std::printf("soak: %d commands, seed %llu, fault rate %.2f, split gaps up to %d ms\n", count,
                static_cast<unsigned long long>(seed), faultRate, gapMaxMs);
    std::fflush(stdout);

    Dice dice(seed);
    LineRig rig;
    QString error;
    if (!rig.open(&error)) {
        std::printf("cannot open the line: %s\n", qPrintable(error));
        return 0;
    }

    int mismatches = 0;
    int undecided = 0; // exchanges with a time on a limit, judged both ways
    int reopened = 0;
    QMap<QString, int> faultCounts;
    QMap<QString, int> outcomes;
    qint64 rssStartKb = -1;
    qsizetype paneStart = 0;
    qint64 rssPeakKb = 0;
    const qint64 startNs = ProcessStats::monotonicNs();
    const int warmUp = qMin(20, count / 10);

    for (int i = 1; i <= count; ++i) {
        if (i == warmUp + 1) {
            rssStartKb = ProcessStats::residentKb();
            paneStart = rig.pane.heldBytes();
        }
        // Now and then the other BCC form, or answers with CR, on both sides.
        if (dice.chance(0.05)) {
            const quint8 mode = rig.settings.BCCMode == 1 ? 2 : 1;
            rig.setBccMode(mode);
            rig.unit.setBccMode(mode);
        }
        if (dice.chance(0.05))
            rig.unit.setCrAnswers(dice.chance(0.5));

        const Action action = chooseAction(dice);
        QString faultText;
        if (dice.chance(faultRate)) {
            const Fault fault = haveFixedFault ? fixedFault : chooseFault(dice, rig.settings.BCCMode, gapMaxMs);
            QString why;
            if (rig.unit.armFault(fault, &why)) {
                faultText = describeFault(fault);
                ++faultCounts[QStringLiteral("%1 %2").arg(QLatin1String(placeName(fault.place)), QLatin1String(kindName(fault.kind)))];
            }
        }

        SoakOracle::Input input;
        input.before.StatusText = MessageTexts::statusText(rig.engine.transactionState().StatusText);
        input.before.ResponseData = rig.engine.transactionState().ResponseData;
        input.before.ResponseOK = rig.engine.transactionState().ResponseOK;
        input.before.DataExpected = rig.engine.transactionState().DataExpected;
        input.before.DataReceived = rig.engine.transactionState().DataReceived;
        input.before.messageLine = rig.window.messageLine;
        input.bccMode = rig.settings.BCCMode;
        input.unitStartNs = rig.unitStartAfterNs();
        input.characterNs = rig.characterNs();
        input.charWaitMs = rig.engine.transactionState().CharWait;
        input.responseWaitMs = rig.settings.ResponseWait;
        input.retryMax = rig.engine.transactionState().RetryMax;
        input.loss = {rig.unit.devicePath(), QStringLiteral("the device hung up")};

        const qsizetype boxesBefore = rig.reporter.boxes.size(); // 0: cleared after each judgment
        const int beepsBefore = rig.window.beeps;
        rig.unit.clearTranscript();
        rig.pane.takeInserts();

        if (action.kind == Action::Command) {
            input.frame = rig.frameFor(action.entry, action.parameter, action.writeData);
            rig.engine.SendProcess(input.frame);
        } else if (action.kind == Action::InsertCard) {
            rig.unit.insertCard();
        } else {
            rig.unit.removeCard();
        }

        // Let the exchange end; after a card action, a holding time or an
        // announcement the unit may speak once more, so wait it out.
        rig.settle(quietMs, 20000);
        if (action.holdMs > 0)
            rig.runEventsFor(action.holdMs + 100);
        if (announcementMayResume(rig.unit.transcript(), action))
            rig.settle(announcementQuietMs, 30000);
        rig.unit.clearFaults();

        input.transcript = rig.unit.transcript();
        input.monitor = rig.pane.takeInserts();
        const QList<SoakOracle::Outcome> allowed = SoakOracle::expected(input);

        const QByteArray lineBytes = SoakOracle::hostBytes(input.transcript);
        const QList<SoakOracle::MonitorLine> monitor = SoakOracle::parseMonitor(input.monitor);
        QStringList boxTitles;
        for (qsizetype b = boxesBefore; b < rig.reporter.boxes.size(); ++b)
            boxTitles << rig.reporter.boxes.at(b).title;
        const int beeps = rig.window.beeps - beepsBefore;
        rig.reporter.boxes.clear(); // the soak's record, not the tool's memory

        QString firstDifference;
        bool matched = false;
        for (const SoakOracle::Outcome &outcome : allowed) {
            const QString diff = difference(outcome, rig, lineBytes, monitor, boxTitles, beeps);
            if (diff.isEmpty()) {
                matched = true;
                break;
            }
            if (firstDifference.isEmpty())
                firstDifference = diff;
        }
        if (allowed.size() > 1)
            ++undecided;
        const QString status = MessageTexts::statusText(rig.engine.transactionState().StatusText).section(QLatin1String("\r\n"), 0, 0);
        ++outcomes[status.isEmpty() ? QStringLiteral("(no status)") : status];

        if (verbose || !matched) {
            std::printf("%5d %-44s %-22s %s%s\n", i, qPrintable(action.describe()),
                        qPrintable(faultText.isEmpty() ? QStringLiteral("-") : faultText),
                        qPrintable(QString(MessageTexts::statusText(rig.engine.transactionState().StatusText)).replace(QLatin1String("\r\n"), QLatin1String(" / "))),
                        matched ? "" : "   MISMATCH");
        }
        if (!matched)
            ++mismatches;
        // The first few mismatches in full, so that they can be read without a rerun.
        if (trace || (!matched && mismatches <= 5)) {
            if (!matched)
                std::printf("      %s\n", qPrintable(firstDifference));
            std::printf("      transcript:\n");
            for (const TranscriptEntry &entry : input.transcript)
                std::printf("        %s\n", qPrintable(UnitTranscript::formatEntry(entry)));
            std::printf("      monitor:\n");
            for (const SoakOracle::MonitorLine &line : monitor)
                std::printf("        %s%s\n", line.prefix.constData(), qPrintable(SoakOracle::hex(line.block)));
        }
        std::fflush(stdout);

        // A pulled cable: the unit back on its line and the port opened again.
        if (!rig.unit.isLineUp() || !rig.MSComm1.PortOpen()) {
            rig.settle(200, 5000);
            QString why;
            if (!rig.reopen(&why)) {
                std::printf("      the line could not be opened again: %s\n", qPrintable(why));
                break;
            }
            ++reopened;
            rig.settle(quietMs, 5000);
        }

        rssPeakKb = std::max(rssPeakKb, ProcessStats::residentKb());
        if (i % 100 == 0 && !verbose) {
            std::printf("  %d commands, %d mismatches\n", i, mismatches);
            std::fflush(stdout);
        }
    }

    const double seconds = double(ProcessStats::monotonicNs() - startNs) / 1e9;
    const qint64 rssEndKb = ProcessStats::residentKb();
    const double paneGrowthMb = double(rig.pane.heldBytes() - paneStart) / (1024.0 * 1024.0);
    const double rssGrowthMb = double(rssEndKb - rssStartKb) / 1024.0;
    const double beyondMb = rssGrowthMb - paneGrowthMb;

    std::printf("\nfaults armed:");
    for (auto it = faultCounts.constBegin(); it != faultCounts.constEnd(); ++it)
        std::printf(" %s x%d;", qPrintable(it.key()), it.value());
    std::printf("\noutcomes:");
    for (auto it = outcomes.constBegin(); it != outcomes.constEnd(); ++it)
        std::printf(" \"%s\" x%d;", qPrintable(it.key()), it.value());
    std::printf("\nline losses %d, port opened again %d times; %d exchanges had a time on a limit and were judged "
                "both ways\n", rig.losses(), reopened, undecided);
    std::printf("commands: %d in %.1f s, %.2f commands per second\n", count, seconds, count / seconds);
    std::printf("mismatches: %d   %s\n", mismatches, mismatches == 0 ? "PASS" : "FAIL");
    std::printf("resident memory: %lld kB after %d warm-up commands, %lld kB at the end (peak %lld kB); "
                "monitor text grew %.2f MB\n",
                static_cast<long long>(rssStartKb), warmUp, static_cast<long long>(rssEndKb),
                static_cast<long long>(rssPeakKb), paneGrowthMb);
    std::printf("growth beyond the monitor's text: %.2f MB (bound <= %.1f MB)   %s\n", beyondMb, memoryBoundMb,
                beyondMb <= memoryBoundMb ? "PASS" : "FAIL");
    return 0;
}
