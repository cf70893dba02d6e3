// The main window's monitor box: how long one very long line takes to show,
// and whether appending a line costs the same however much the box holds.
// Prints its figures; a slow machine never fails it.

#include "monitorbox.h"
#include "monitorlog.h"
#include "monitorpane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>

#include <cstdio>

namespace {

class BoxPane : public MonitorPane {
public:
    explicit BoxPane(MonitorBox &box) : m_box(box) {}
    QByteArray text() const override { return m_box.text(); }
    qsizetype textLength() const override { return m_box.textLength(); }
    void setCaretPosition(qsizetype position) override { m_box.setCaretPosition(position); }
    void insertAtCaret(const QByteArray &text) override { m_box.insertAtCaret(text); }
    void replaceAll(const QByteArray &text) override { m_box.replaceAll(text); }
    bool isAsciiSelected() const override { return false; }

private:
    MonitorBox &m_box;
};

// Writes the line and lets the box lay it out and paint it.
double showMs(QApplication &app, MonitorBox &box, MonitorLog &log, const QByteArray &block)
{
    QElapsedTimer timer;
    timer.start();
    log.ShowMonitor(block, "RD:");
    box.repaint();
    app.processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MonitorBox box;
    box.resize(289, 297); // the window's monitor
    box.show();
    app.processEvents();
    BoxPane pane(box);
    MonitorLog log(pane);

    // A 100,000-byte block is one line of 300,000 characters in HEX.
    const double longLine = showMs(app, box, log, QByteArray(100000, '\x41'));
    double afterIt = 0;
    for (int i = 0; i < 10; ++i)
        afterIt += showMs(app, box, log, QByteArray("\x06")) / 10;
    std::printf("monitor box: one 300,000-character line shown in %.1f ms; each of the next ten short lines in %.2f ms (%s: under 1000 ms)\n",
                longLine, afterIt, longLine < 1000 ? "PASS" : "FAIL");

    // Appending: 20 slices of 2,000 lines each, events handled between slices.
    box.replaceAll(QByteArray());
    const int slices = 20;
    const int sliceLines = 2000;
    QList<double> sliceMs;
    const QByteArray frame = QByteArray::fromHex("02445225423430303031323334313233343132333403");
    for (int slice = 0; slice < slices; ++slice) {
        QElapsedTimer timer;
        timer.start();
        for (int line = 0; line < sliceLines; ++line)
            log.ShowMonitor(frame, "RD:");
        box.repaint();
        app.processEvents();
        sliceMs << double(timer.nsecsElapsed()) / 1e6;
    }
    const double growth = sliceMs.last() / sliceMs.first();
    std::printf("monitor box: %d lines, first slice %.1f ms, last slice %.1f ms, growth %.2f (%s: at most 3), %lld characters held\n",
                slices * sliceLines, sliceMs.first(), sliceMs.last(), growth, growth <= 3 ? "PASS" : "FAIL",
                static_cast<long long>(box.textLength()));
    return 0;
}
