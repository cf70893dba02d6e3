// The main window's monitor box: how fast the window's chain of a line event
// (the monitor's line with its time stamp and explaining note, the trace
// record, the counters) appends as the monitor fills up to its line bound and
// beyond; how long a 1 MiB block takes to show; and a 300,000-character line
// in the box itself. Prints its figures; a slow machine never fails it.

#include "monitor/explainnote.h"
#include "monitor/linkcounters.h"
#include "ui/monitorbox.h"
#include "monitor/monitorlog.h"
#include "monitor/sessiontrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QList>

#include <cstdio>

namespace {

LineEvent block(LineEvent::Kind kind, LineEvent::Phase phase, const QByteArray &bytes, int attempt = 0)
{
    LineEvent event;
    event.kind = kind;
    event.phase = phase;
    event.bytes = bytes;
    event.attempt = attempt;
    event.retryMax = 3;
    return event;
}

// A Read with its data frame, as the engine raises it: the blocks of both
// sides and the verdict, so that lines and notes vary as in a session.
QList<LineEvent> readExchange()
{
    using K = LineEvent::Kind;
    using P = LineEvent::Phase;
    const QByteArray readFrame = QByteArray("\x02" "CRC\x03") + char(0x51);
    const QByteArray dataFrame = QByteArray("\x02" "DR%B4000123412341234^SAMPLE/CARD^2912?\x1F"
                                            ";4000123412341234=2912101?\x1F;0123456789?\x03")
                                 + char(0x2A);
    LineEvent finished;
    finished.kind = K::Verdict;
    finished.outcome = LineEvent::Outcome::Finished;
    finished.text = QStringLiteral("Status : Read response");
    return {
        block(K::Sent, P::Command, "\x05", 1),    block(K::Received, P::Command, "\x06", 1),
        block(K::Sent, P::Command, readFrame, 1), block(K::Received, P::Command, "\x06", 1),
        block(K::Sent, P::Command, "\x04", 1),    block(K::Received, P::Command, "\x06\x05", 1),
        block(K::Sent, P::DataAck, "\x06"),       block(K::Received, P::Idle, dataFrame),
        block(K::Sent, P::DataCheck, "\x06"),     block(K::Received, P::Idle, "\x04"),
        block(K::Sent, P::Idle, "\x06"),          finished,
    };
}

// What the window does with each event of the engine.
struct WindowChain {
    MonitorLog &log;
    SessionTrace trace;
    LinkCounters counters;
    FramingSettings framing;

    void take(const LineEvent &event)
    {
        log.showLineEvent(event, framing);
        trace.append(SessionTrace::recordFor(event, framing, log.blockClock()));
        counters.count(event, framing);
    }
};

void paint(QApplication &app, MonitorBox &box)
{
    box.repaint();
    app.processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MonitorBox box;
    box.resize(289, 297); // the window's monitor at the layout's size
    box.fitFixedFontTo({QByteArray(56, 'x')});
    box.show();
    app.processEvents();
    MonitorLog log(box);
    log.blockClock().setOrigin(0, 12 * 3600 * 1000);
    log.setViewOptions({true, true});
    WindowChain chain{log, SessionTrace(), LinkCounters(), FramingSettings()};

    // Appending: 100,000 events in slices of 10,000, the box painted every 1,000.
    const QList<LineEvent> exchange = readExchange();
    constexpr int events = 100000;
    constexpr int slice = 10000;
    QList<double> sliceMs;
    qint64 timeMs = 0;
    QElapsedTimer total;
    total.start();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= events; ++i) {
        LineEvent event = exchange.at((i - 1) % exchange.size());
        event.timeMs = (timeMs += 7);
        chain.take(event);
        if (i % 1000 == 0)
            paint(app, box);
        if (i % slice == 0) {
            sliceMs << double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
        }
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    // The monitor's lines: each block's own and its note's, each verdict's note.
    qint64 linesPerExchange = 0;
    for (const LineEvent &event : exchange)
        linesPerExchange += (event.kind == LineEvent::Kind::Verdict ? 0 : 1) + ExplainLineEvent(event, chain.framing).size();
    const double lines = double(linesPerExchange) * events / exchange.size();
    const double rate = lines / (totalMs / 1000);
    const double growth = sliceMs.last() / sliceMs.first();
    std::printf("window chain, Timestamps and Explain on: %d events (%.0f monitor lines) in %.0f ms: %.0f events/s, "
                "%.0f lines/s (bound >= 20000 lines/s: %s)\n",
                events, lines, totalMs, events / (totalMs / 1000), rate, rate >= 20000 ? "PASS" : "FAIL");
    std::printf("  ms per 10,000:");
    for (double ms : sliceMs)
        std::printf(" %.0f", ms);
    std::printf("\n  last 10,000 / first 10,000 = %.2f (bound <= 1.5: %s); the monitor holds %lld lines at most (%lld "
                "characters now), the trace %lld records\n",
                growth, growth <= 1.5 ? "PASS" : "FAIL", static_cast<long long>(log.maximumLines()),
                static_cast<long long>(box.textLength()), static_cast<long long>(chain.trace.size()));

    // The full monitor made wider, which sizes its font again.
    QElapsedTimer resizeTimer;
    resizeTimer.start();
    box.resize(700, 600);
    paint(app, box);
    std::printf("the full monitor resized (font %d px after): %.1f ms\n", QFontInfo(box.font()).pixelSize(),
                double(resizeTimer.nsecsElapsed()) / 1e6);
    box.resize(289, 297);
    paint(app, box);

    // A 1 MiB block: its start and a note of the rest shown, the trace keeping it all.
    box.replaceAll(QByteArray());
    QByteArray huge(1024 * 1024, 'A');
    for (qsizetype i = 0; i < huge.size(); ++i)
        huge[i] = char(i * 7);
    LineEvent big = block(LineEvent::Kind::Received, LineEvent::Phase::Idle, huge);
    big.timeMs = timeMs + 10;
    QElapsedTimer bigTimer;
    bigTimer.start();
    chain.take(big);
    paint(app, box);
    const double bigMs = double(bigTimer.nsecsElapsed()) / 1e6;
    std::printf("a 1 MiB block shown in %.1f ms (bound <= 100 ms: %s), %lld characters of it on the monitor\n", bigMs,
                bigMs <= 100 ? "PASS" : "FAIL", static_cast<long long>(box.textLength()));

    // The box alone: one line of 300,000 characters.
    box.replaceAll(QByteArray());
    QElapsedTimer longTimer;
    longTimer.start();
    box.insertAtCaret("\r\nRD:" + QByteArray(100000, '\x41').toHex(' ').toUpper());
    paint(app, box);
    std::printf("monitor box: one 300,000-character line shown in %.1f ms\n", double(longTimer.nsecsElapsed()) / 1e6);
    return 0;
}
