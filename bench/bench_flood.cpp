// A unit that never stops sending: the main window on a real QSerialPort over
// a pty, and a thread at the far end writing as fast as the pty takes it.
// Prints the peak resident memory, how long Port Close takes in the middle
// of the flood, and how long the window keeps its operator and a screen
// reader waiting (responseprobe.h): first with the port open and quiet, then
// for each minute of the flood. Figures only; a slow machine never fails it.
//
//   bench_flood [--seconds N] [--idle N] [--slice N]
//
// 60 s of flood after 5 s quiet, the answers in rows of a minute (--slice).

#include "ui/frmmain.h"
#include "core/messageboxes.h"
#include "link/portmap.h"
#include "bench/atspireader.h"
#include "bench/processstats.h"
#include "bench/responseprobe.h"
#include "link/qtserialcontrol.h"

#include <QAccessible>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Boxes would stop the flood on a modal dialog; count them instead.
class CountingReporter : public MessageBoxes {
public:
    void showFailure(const QString &) override { ++failures; }
    void showNotice(const QString &, const QString &) override { ++notices; }
    int failures = 0;
    int notices = 0;
};

struct Pty {
    int master = -1;
    int slave = -1;
    QString slavePath;
};

bool openPty(Pty *pty)
{
    char name[256] = {};
    if (::openpty(&pty->master, &pty->slave, name, nullptr, nullptr) != 0)
        return false;
    termios raw{};
    ::tcgetattr(pty->slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(pty->slave, TCSANOW, &raw);
    pty->slavePath = QString::fromLocal8Bit(name);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long the flood lasts."), QStringLiteral("N"),
                      QStringLiteral("60")});
    parser.addOption({QStringLiteral("idle"), QStringLiteral("How long the port is quiet before the flood."),
                      QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("slice"), QStringLiteral("Seconds of the flood in each row of answers."),
                      QStringLiteral("N"), QStringLiteral("60")});
    parser.process(app);
    const int seconds = qMax(2, parser.value(QStringLiteral("seconds")).toInt());
    const int idleSeconds = qMax(1, parser.value(QStringLiteral("idle")).toInt());
    const int sliceSeconds = qMax(1, parser.value(QStringLiteral("slice")).toInt());

    Pty pty;
    if (!openPty(&pty)) {
        std::printf("cannot open a pty: %s\n", std::strerror(errno));
        return 0;
    }
    CountingReporter reporter;
    PortMap map;
    map.setDevice(1, pty.slavePath);
    QtSerialControl MSComm1(map);
    frmMain window(MSComm1, reporter);
    window.show();
    window.menCommNo_Click(0);
    if (!MSComm1.PortOpen()) {
        std::printf("Comm 1 did not open on %s\n", qPrintable(pty.slavePath));
        return 0;
    }
    const qint64 rssStartKb = ProcessStats::residentKb();

    // Under X with an accessibility bus, the bridge to it comes up from the event loop.
    QElapsedTimer bridgeWait;
    bridgeWait.start();
    while (app.platformName() != QLatin1String("offscreen") && !QAccessible::isActive() && bridgeWait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The operator's keys go to the monitor, where a screen reader's focus is too.
    window.monitorBox().setFocus();
    // A screen reader over the bus, where there is one; it learns the tree first.
    AtSpiReader reader;
    if (QAccessible::isActive()) {
        reader.start();
        while (reader.state() == AtSpiReader::State::Connecting)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const bool reading = reader.state() == AtSpiReader::State::Reading;
    const QString portCloseName = QStringLiteral("Port Close");
    ResponseProbe probe(&window, &window.monitorBox());
    probe.start();

    // The far end: printable characters without pause, no STX, so nothing
    // is answered and nothing but the blocks themselves reaches the monitor.
    std::atomic<bool> flooding{true};
    std::atomic<qint64> written{0};
    // Non-blocking, so that the thread notices the end while the pty is full.
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    std::thread unit;
    auto startFlood = [&] {
        unit = std::thread([&] {
            const QByteArray chunk(4096, 'A');
            while (flooding) {
                const ssize_t n = ::write(pty.master, chunk.constData(), size_t(chunk.size()));
                if (n > 0) {
                    written += n;
                } else if (n < 0 && errno == EAGAIN) {
                    pollfd out = {pty.master, POLLOUT, 0};
                    ::poll(&out, 1, 50);
                } else if (n < 0 && errno != EINTR) {
                    break;
                }
            }
        });
    };

    // Port Close in the middle of the flood, and then open again for the rest.
    // The latency counts from when the operator's click was due (the event
    // waits while a block is read) until the port is closed.
    QElapsedTimer run;
    auto closeLatencyMs = [&](qint64 dueMs) {
        window.menPortClose_Click();
        return double(run.nsecsElapsed()) / 1e6 - double(dueMs);
    };
    const qint64 idleStartNs = ProcessStats::monotonicNs();
    qint64 floodStartNs = 0;
    qint64 floodEndNs = 0;
    double closeMs = -1;
    // Through the bus, as a screen reader user closes the port: at three quarters.
    qint64 busCloseDueNs = 0;
    QTimer reopen;
    QObject::connect(&reopen, &QTimer::timeout, [&] {
        if (busCloseDueNs != 0 && !MSComm1.PortOpen()) {
            reopen.stop();
            window.menCommNo_Click(0);
        }
    });
    double endCloseMs = -1;
    // Half way and at the end of the flood: memory does not grow with the blocks taken.
    qint64 rssMidKb = 0;
    qint64 rssEndKb = 0;
    const qint64 midMs = seconds * 500;
    const qint64 endMs = seconds * 1000;
    QTimer::singleShot(idleSeconds * 1000, Qt::PreciseTimer, &app, [&] {
        floodStartNs = ProcessStats::monotonicNs();
        run.start();
        startFlood();
        QTimer::singleShot(int(midMs), Qt::PreciseTimer, &app, [&] {
            rssMidKb = ProcessStats::residentKb();
            closeMs = closeLatencyMs(midMs);
            window.menCommNo_Click(0);
        });
        if (reading && reader.hasNode(portCloseName)) {
            QTimer::singleShot(int(endMs * 3 / 4), Qt::PreciseTimer, &app, [&] {
                busCloseDueNs = ProcessStats::monotonicNs();
                reader.requestPress(portCloseName);
                reopen.start(20);
            });
        }
        QTimer::singleShot(int(endMs), Qt::PreciseTimer, &app, [&] {
            floodEndNs = ProcessStats::monotonicNs();
            rssEndKb = ProcessStats::residentKb();
            endCloseMs = closeLatencyMs(endMs);
            flooding = false;
            app.quit();
        });
    });
    app.exec();
    const double elapsedS = double(run.elapsed()) / 1000.0;
    probe.stop();
    reader.stop([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
    flooding = false;
    if (unit.joinable())
        unit.join();
    ::close(pty.master);
    ::close(pty.slave);

    // The kernel's high-water mark: a timer on the busy window's thread would
    // sample too seldom to see the peak.
    const qint64 peakKb = ProcessStats::peakResidentKb();
    std::printf("Flood: %d s of a unit that never stops sending, through the main window on a pty\n", seconds);
    // What the window takes is what the unit could write: the pty is full whenever it lags.
    constexpr double throughputBoundMBs = 15.5;
    const double throughputMBs = double(written) / 1e6 / elapsedS;
    std::printf("  written by the unit      %.1f MB (%.1f MB/s through the window; bound >= %.1f MB/s): %s\n",
                double(written) / 1e6, throughputMBs, throughputBoundMBs,
                throughputMBs >= throughputBoundMBs ? "PASS" : "FAIL");
    std::printf("  monitor holds            %.1f MB of text; the view %s\n", double(window.monitorBox().textLength()) / 1e6,
                window.monitorBox().isFollowing() ? "follows the end" : "holds still");
    std::printf("  resident memory          start %.1f MB, half way %.1f MB, at the end %.1f MB\n",
                double(rssStartKb) / 1024, double(rssMidKb) / 1024, double(rssEndKb) / 1024);
    std::printf("  resident memory peak     %.1f MB (VmHWM; bound 200 MB): %s\n", double(peakKb) / 1024,
                peakKb < 200 * 1024 ? "PASS" : "FAIL");
    std::printf("  Port Close mid-flood     %.1f ms (bound 100 ms): %s\n", closeMs,
                closeMs >= 0 && closeMs < 100 ? "PASS" : "FAIL");
    std::printf("  Port Close at the end    %.1f ms (bound 100 ms): %s\n", endCloseMs,
                endCloseMs >= 0 && endCloseMs < 100 ? "PASS" : "FAIL");
    std::printf("  boxes                    %d failures, %d notices\n", reporter.failures, reporter.notices);
    // Within half a second, quiet or flooded: a screen reader user can work.
    constexpr double boundMs = 500;
    constexpr double keyP95BoundMs = 30;
    auto report = [&](const char *label, qint64 fromNs, qint64 toNs) {
        for (const auto kind : {ResponseProbe::Kind::Input, ResponseProbe::Kind::Accessibility}) {
            const ResponseProbe::Figures f = probe.figures(kind, fromNs, toNs);
            std::printf("  %-10s %-13s %s (bound %.0f ms): %s\n", label,
                        kind == ResponseProbe::Kind::Input ? "key press" : "screen reader",
                        qPrintable(ResponseProbe::formatted(f)), boundMs,
                        f.count > 0 && f.maxMs < boundMs ? "PASS" : "FAIL");
            // The operator types at the monitor as it fills: 95 in 100 keys within a blink.
            if (kind == ResponseProbe::Kind::Input)
                std::printf("  %-10s %-13s p95 %.1f ms (bound %.0f ms): %s\n", label, "key press", f.p95Ms, keyP95BoundMs,
                            f.count > 0 && f.p95Ms < keyP95BoundMs ? "PASS" : "FAIL");
        }
    };
    std::printf("  accessibility            %s on %s\n", QAccessible::isActive() ? "active" : "not active",
                qPrintable(app.platformName()));
    std::printf("  answered (from posted to handled by the window's thread)\n");
    report("quiet", idleStartNs, floodStartNs);
    // Rows of the flood: the last one takes what is left over of less than a second.
    const qint64 sliceNs = sliceSeconds * qint64(1000000000);
    auto forEachSlice = [&](auto row) {
        for (qint64 from = floodStartNs; from < floodEndNs - qint64(1000000000); from += sliceNs) {
            const qint64 to = from + sliceNs >= floodEndNs - qint64(1000000000) ? floodEndNs : from + sliceNs;
            const QByteArray label = QByteArray::number((from - floodStartNs) / qint64(1000000000)) + "-"
                + QByteArray::number((to - floodStartNs + 500000000) / qint64(1000000000)) + " s";
            row(label.constData(), from, to);
        }
    };
    forEachSlice(report);
    if (!reading) {
        std::printf("  screen reader on the bus  none: %s\n",
                    qPrintable(QAccessible::isActive() ? reader.failure() : QStringLiteral("no accessibility bridge")));
        return 0;
    }
    std::printf("  screen reader on the bus (%d nodes, %d with text; each question from call to reply)\n",
                reader.nodeCount(), reader.textNodeCount());
    auto reportBus = [&](const char *label, qint64 fromNs, qint64 toNs) {
        const ResponseProbe::Figures f = ResponseProbe::figuresOf(reader.samples(), fromNs, toNs);
        std::printf("  %-10s %-13s %s (bound %.0f ms): %s\n", label, "bus question",
                    qPrintable(ResponseProbe::formatted(f)), boundMs, f.count > 0 && f.maxMs < boundMs ? "PASS" : "FAIL");
    };
    reportBus("quiet", idleStartNs, floodStartNs);
    forEachSlice(reportBus);
    const double pressMs = reader.pressLatencyMs();
    std::printf("  Port Close through the bus %.1f ms from the request to the reply (bound %.0f ms): %s\n", pressMs,
                boundMs, pressMs >= 0 && pressMs < boundMs ? "PASS" : "FAIL");
    return 0;
}
