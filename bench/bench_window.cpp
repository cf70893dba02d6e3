// The main window's monitor box: how fast the window's chain of a line event
// (the monitor's line with its time stamp and explaining note, the trace
// record, the counters) appends as the monitor fills up to its line bound and
// beyond, first with everything shown and then with the filter hiding the
// handshake and the find bar open on the monitor; how long a search through
// the full monitor takes (text, and HEX bytes found in HEX and ASCII lines);
// how long a 1 MiB block takes to show; and a 300,000-character line in the
// box itself. Prints its figures; a slow machine never fails it.

#include "monitor/eventrecord.h"
#include "monitor/explainnote.h"
#include "ui/findbar.h"
#include "monitor/linkcounters.h"
#include "ui/monitorbox.h"
#include "monitor/monitorlog.h"
#include "monitor/sessiontrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLineEdit>
#include <QList>
#include <QTextDocument>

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
    finished.ok = true;
    finished.result.step = ExchangeResult::Step::DataFrame;
    finished.result.ok = true;
    finished.result.status = ExchangeResult::Status::ofMeaning(ResponseMeaning::Read);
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
        // One record for the monitor and the trace, as the port session makes it.
        const TraceRecord record = RecordOfEvent(event, framing, log.blockClock());
        log.showTraceRecord(record);
        trace.append(record);
        counters.count(event, framing);
    }
};

void paint(QApplication &app, MonitorBox &box)
{
    // Text that waits for its batch is shown now: the figures count the screen's work.
    box.showPendingText();
    box.repaint();
    app.processEvents();
}

struct AppendFigures {
    double totalMs = 0;
    double lines = 0;
    double growth = 0;
};

// 100,000 events in slices of 10,000, the box painted every 1,000.
AppendFigures append(QApplication &app, MonitorBox &box, WindowChain &chain, const QList<LineEvent> &exchange,
                     qint64 &timeMs)
{
    constexpr int events = 100000;
    constexpr int slice = 10000;
    QList<double> sliceMs;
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
    AppendFigures figures;
    figures.totalMs = double(total.nsecsElapsed()) / 1e6;
    // The monitor's lines: each shown block's own and its note's, each verdict's note.
    qint64 linesPerExchange = 0;
    const MonitorFilter filter = chain.log.filter();
    for (const LineEvent &event : exchange) {
        if (event.kind != LineEvent::Kind::Verdict
            && !filter.shows(event.kind == LineEvent::Kind::Sent, event.bytes, chain.framing))
            continue;
        linesPerExchange += (event.kind == LineEvent::Kind::Verdict ? 0 : 1) + ExplainLineEvent(event, chain.framing).size();
    }
    figures.lines = double(linesPerExchange) * events / exchange.size();
    figures.growth = sliceMs.last() / sliceMs.first();
    std::printf("  ms per 10,000:");
    for (double ms : sliceMs)
        std::printf(" %.0f", ms);
    std::printf("\n");
    return figures;
}

// The bound: 20,000 monitor lines a second with everything shown, which is
// 8,900 events a second; with blocks left out, fewer lines, so the events.
void printAppend(const char *what, const AppendFigures &f, const MonitorLog &log, const MonitorBox &box,
                 const WindowChain &chain, bool filtered)
{
    const double rate = f.lines / (f.totalMs / 1000);
    const double eventRate = 100000 / (f.totalMs / 1000);
    const bool pass = filtered ? eventRate >= 8900 : rate >= 20000;
    std::printf("%s: 100000 events (%.0f monitor lines) in %.0f ms: %.0f events/s, %.0f lines/s (bound >= %s: %s)\n",
                what, f.lines, f.totalMs, eventRate, rate, filtered ? "8900 events/s" : "20000 lines/s",
                pass ? "PASS" : "FAIL");
    std::printf("  last 10,000 / first 10,000 = %.2f (bound <= 1.5: %s); the monitor holds %lld lines at most (%lld "
                "characters now), the trace %lld records\n",
                f.growth, f.growth <= 1.5 ? "PASS" : "FAIL", static_cast<long long>(log.maximumLines()),
                static_cast<long long>(box.textLength()), static_cast<long long>(chain.trace.size()));
}

// A search from the start of the full monitor for what stands only at its end.
void timeFind(MonitorBox &box, const char *what, const QString &pattern, bool hexBytes)
{
    // As the find bar does: the lines that wait for their batch are searched too.
    box.showPendingText();
    QElapsedTimer timer;
    timer.start();
    const QTextCursor match = FindBar::find(box.document(), QTextCursor(box.document()), pattern, false, hexBytes, false);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // A search answers as a key is pressed: within a quarter of a second.
    std::printf("find %s through the full monitor (%d lines): %.1f ms (bound <= 250 ms: %s), %s\n", what,
                box.document()->blockCount(), ms, ms <= 250 ? "PASS" : "FAIL",
                match.isNull() ? "not found" : "found at its end");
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

    // Appending, everything shown.
    const QList<LineEvent> exchange = readExchange();
    qint64 timeMs = 0;
    const AppendFigures shown = append(app, box, chain, exchange, timeMs);
    printAppend("window chain, Timestamps and Explain on", shown, log, box, chain, false);

    // Searching the full monitor: the last line only holds the pattern.
    log.ShowMonitor("RD:02 5A 5A 5A 03 41", QByteArray());
    timeFind(box, "a text", QStringLiteral("RD:02 5A 5A"), false);
    timeFind(box, "HEX bytes", QStringLiteral("02 5A 5A 5A 03"), true);
    timeFind(box, "a text that is not there", QStringLiteral("no such text"), false);

    // Appending again with the filter on and the find bar open on a match.
    MonitorFilter filter;
    filter.hideHandshake = true;
    log.setFilter(filter);
    box.findBar()->open();
    box.findBar()->field()->setText(QStringLiteral("RD:02 5A 5A"));
    box.findBar()->findNext();
    const AppendFigures filtered = append(app, box, chain, exchange, timeMs);
    printAppend("the same with Hide Handshake on and the find bar open", filtered, log, box, chain, true);
    log.setFilter(MonitorFilter());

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
