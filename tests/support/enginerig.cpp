#include "tests/support/enginerig.h"

#include "tests/support/monitorfeed.h"

EngineRig::EngineRig()
{
    FeedMonitor(engine, monitor);
    line.setPortOpen(true);
    line.setRThreshold(1);
    line.calls.clear();
}

QList<QByteArray> EngineRig::monitorLines() const
{
    QList<QByteArray> lines = pane.lines();
    lines.removeFirst();
    return lines;
}

QList<QString> EngineRig::boxes() const
{
    QList<QString> result;
    for (const RecordingBoxes::Box &box : reporter.boxes)
        result << box.title + QLatin1Char('|') + box.text;
    return result;
}
