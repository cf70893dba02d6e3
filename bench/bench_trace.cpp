// A trace far larger than memory should hold: written, then read through the
// streaming reader, compared with itself, and played by a replay that a host
// follows block for block. Prints the time each takes and how much the
// resident memory grew, against the bound that it must not grow with the
// trace; beside the read and the comparison, the same file read by a 15-line
// program with QJsonDocument (trace_peer_qjson), in the same run. Figures
// only; a slow machine never fails it.
//
//   bench_trace [--megabytes N]     (512 by default)

#include "bench/processstats.h"
#include "monitor/tracecompare.h"
#include "monitor/tracefile.h"
#include "monitor/tracereader.h"
#include "sim/replaypeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Resident memory may grow by this much whatever the trace's size.
constexpr qint64 GrowthBoundKb = 32 * 1024;
// The reader's speed, and the comparison's cost against two reads.
constexpr double ReadBoundMBs = 250;
constexpr double CompareBoundTwoReads = 1.1;

// The peer on the file, as a process of its own: its wall time in s, or -1.
double peerSeconds(const QString &path)
{
    QProcess peer;
    QElapsedTimer timer;
    timer.start();
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/trace_peer_qjson"), {path});
    if (!peer.waitForFinished(600000) || peer.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

struct Reading {
    double seconds = 0;
    qint64 growthKb = 0;
};

template <typename Work>
Reading measure(Work work)
{
    const qint64 before = ProcessStats::residentKb();
    qint64 peak = before;
    QElapsedTimer timer;
    timer.start();
    work([&peak] { peak = std::max(peak, ProcessStats::residentKb()); });
    Reading reading;
    reading.seconds = timer.nsecsElapsed() / 1e9;
    reading.growthKb = peak - before;
    return reading;
}

void report(const char *what, const Reading &reading, qint64 megabytes)
{
    std::printf("%-34s %7.2f s  %7.1f MB/s  memory +%lld kB  %s (bound +%lld kB)\n", what, reading.seconds,
                megabytes / std::max(reading.seconds, 1e-9), static_cast<long long>(reading.growthKb),
                reading.growthKb <= GrowthBoundKb ? "PASS" : "FAIL", static_cast<long long>(GrowthBoundKb));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption megabytesOption(QStringLiteral("megabytes"), QStringLiteral("The trace's size."),
                                             QStringLiteral("N"), QStringLiteral("512"));
    parser.addOption(megabytesOption);
    parser.process(app);
    const qint64 megabytes = std::max<qint64>(1, parser.value(megabytesOption).toLongLong());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flood.jsonl"));
    // A flood: ENQ and the unit's ACK, a long frame and its ACK, again and again.
    TraceRecord enq, ack, frame, frameAck;
    enq.bytes = "\x05";
    ack.direction = frameAck.direction = TraceRecord::Direction::Received;
    ack.bytes = frameAck.bytes = "\x06";
    frame.bytes = "\x02" + QByteArray(200, 'W') + "\x03\x57";
    frame.note = "<STX> \"W...\" <ETX> BCC 57 good";
    qint64 records = 0;
    const Reading written = measure([&](auto sample) {
        TraceFileWriter writer;
        if (!writer.open(path) || !writer.writeHeader(TraceHeader::current(LineSettings(), 1)))
            qFatal("cannot write %s", qPrintable(path));
        qint64 timeMs = 0;
        while (QFileInfo(path).size() < megabytes * 1024 * 1024) {
            for (int i = 0; i < 1000; ++i) {
                for (TraceRecord *record : {&enq, &ack, &frame, &frameAck}) {
                    record->timeMs = (timeMs += 90);
                    writer.write(*record);
                    ++records;
                }
            }
            sample();
        }
    });
    std::printf("trace of %lld MB, %lld records\n", static_cast<long long>(megabytes), static_cast<long long>(records));
    report("written", written, megabytes);

    const Reading read = measure([&](auto sample) {
        TraceReader reader;
        reader.open(path);
        TraceRecord record;
        qint64 n = 0;
        while (reader.next(&record)) {
            if (++n % 100000 == 0)
                sample();
        }
        if (n != records || !reader.error().isEmpty())
            std::printf("read %lld of %lld records: %s\n", static_cast<long long>(n),
                        static_cast<long long>(records), qPrintable(reader.error()));
    });
    report("read, a record at a time", read, megabytes);
    // Two of its reads, in turn with the reader's, so that a drift of the machine touches both.
    const double peerRead = peerSeconds(path);
    const double readAgain = measure([&](auto) {
                                 TraceReader reader;
                                 reader.open(path);
                                 TraceRecord record;
                                 while (reader.next(&record)) {
                                 }
                             }).seconds;
    const double peerAgain = peerSeconds(path);
    const double readS = std::min(read.seconds, readAgain);
    const double peerS = peerRead < 0 || peerAgain < 0 ? -1 : std::min(peerRead, peerAgain);
    std::printf("%-34s %7.2f s  %7.1f MB/s\n", "read by the QJsonDocument peer", peerS, megabytes / std::max(peerS, 1e-9));
    std::printf("  reader %.1f MB/s (bound %.0f): %s; %.2f x the peer\n", megabytes / readS, ReadBoundMBs,
                megabytes / readS >= ReadBoundMBs ? "PASS" : "FAIL", peerS / readS);

    const Reading compared = measure([&](auto sample) {
        const TraceComparison result = CompareTraces(path, path, 10);
        sample();
        if (!result.same)
            std::printf("compared: %s\n", qPrintable(result.text(path, path)));
    });
    report("compared with itself", compared, megabytes);
    std::printf("  comparison %.2f x two reads of the reader (bound %.1f): %s; %.2f x two runs of the peer\n",
                compared.seconds / (2 * readS), CompareBoundTwoReads,
                compared.seconds <= CompareBoundTwoReads * 2 * readS ? "PASS" : "FAIL", compared.seconds / (2 * peerS));

    const Reading replayed = measure([&](auto sample) {
        ReplayOptions options;
        ReplayPeer peer(TraceFileSource::opener(path), options);
        qint64 nowMs = 0, n = 0;
        while (!peer.playedToEnd() && !peer.divergence()) {
            peer.blockReceived(n % 2 == 0 ? enq.bytes : frame.bytes, nowMs += 90);
            peer.sendsDone(nowMs += 5);
            peer.takeNotes();
            if (++n % 100000 == 0)
                sample();
        }
        if (peer.divergence())
            std::printf("replayed: %s\n", qPrintable(peer.divergence()->describe()));
    });
    report("replayed, the host following", replayed, megabytes);
    std::printf("peak resident %.1f MB (VmHWM, the writing included)\n", ProcessStats::peakResidentKb() / 1024.0);
    return 0;
}
