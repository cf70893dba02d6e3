#pragma once

// For rigs that run an engine without a port session: each line event of the
// engine goes to the monitor through its one record, as the session sends it.

#include "engine/engine.h"
#include "monitor/eventrecord.h"
#include "monitor/monitorlog.h"

#include <QObject>

inline QMetaObject::Connection FeedMonitor(Engine &engine, MonitorLog &monitor)
{
    return QObject::connect(&engine, &Engine::lineEvent, [&engine, &monitor](const LineEvent &event) {
        monitor.showTraceRecord(RecordOfEvent(event, engine.framing(), monitor.blockClock()));
    });
}
