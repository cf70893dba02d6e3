/*
 * Wires the monitor to the engine, readies the fake line before a test begins, and turns what was
 * shown into plain lists to compare.
 */
#include "tests/support/enginerig.h"

#include "tests/support/monitorfeed.h"

PresentedEngine::PresentedEngine(SerialControl &line, Clock &clock, EventPass &pass, const FramingSettings &framing)
    : engine(line, clock, pass, framing)
{
    FeedMonitor(engine, monitor);
}

EngineRig::EngineRig() : PresentedEngine(line, clock, pass)
{
    line.setPortOpen(true);
    line.setRThreshold(1);
    // Opening the port was itself recorded, so the clearing comes last.
    line.calls.clear();
}

QList<QByteArray> PresentedEngine::monitorLines() const
{
    QList<QByteArray> lines = pane.lines();
    lines.removeFirst();
    return lines;
}

QList<QString> PresentedEngine::boxes() const
{
    QList<QString> result;
    for (const RecordingBoxes::Box &box : reporter.boxes)
        result << box.title + QLatin1Char('|') + box.text;
    return result;
}
