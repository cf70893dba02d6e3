#pragma once

// A saved trace shown again (cardtool --show-trace): the monitor alone,
// read-only, with no port. Its lines are written from the trace's records as
// the live monitor wrote them from the engine's events, in HEX; the View
// options Timestamps and Explain show the records' times and notes. A file
// that was read only up to a bad line says where and why in the status bar.

#include "monitor/monitorlog.h"
#include "monitor/tracerecord.h"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>

class MonitorBox;
class QAction;

class TraceViewer : public QMainWindow {
    Q_OBJECT
public:
    // The records read from `path`; `error` is what stopped the reading, if anything.
    TraceViewer(const QString &path, const QList<TraceRecord> &records, const QString &error,
                QWidget *parent = nullptr);
    ~TraceViewer() override;

    MonitorBox &monitorBox() { return *m_box; }
    MonitorViewOptions viewOptions() const { return m_log->viewOptions(); }
    // Writes the monitor afresh with the options; the View menu follows.
    void setViewOptions(const MonitorViewOptions &options);

signals:
    void viewOptionsChanged(const MonitorViewOptions &options);

private:
    void showRecords();

    QList<TraceRecord> m_records;
    MonitorBox *m_box = nullptr;
    std::unique_ptr<MonitorLog> m_log;
    QAction *m_timestamps = nullptr;
    QAction *m_explain = nullptr;
};
