#pragma once

// A saved trace shown again (cardtool --show-trace): the monitor alone,
// read-only, with no port. Its lines are written from the trace's records as
// the live monitor wrote them from the engine's events, in HEX; the View
// options Timestamps and Explain show the records' times and notes. A file
// that was read only up to a bad line says where and why in the status bar.
//
// From a file, the trace is streamed: read in batches while the window is up,
// never held whole, the monitor keeping its line bound (the oldest lines go
// first, with a note), the status bar showing how far the reading is. A
// change of the view options reads the file again from its start.

#include "monitor/monitorlog.h"
#include "monitor/tracereader.h"
#include "monitor/tracerecord.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <memory>

class MonitorBox;
class QAction;
class QLabel;

class TraceViewer : public QMainWindow {
    Q_OBJECT
public:
    // The records read from `path`; `error` is what stopped the reading, if anything.
    TraceViewer(const QString &path, const QList<TraceRecord> &records, const QString &error,
                QWidget *parent = nullptr);
    // The file at `path`, streamed; the monitor keeps at most maximumLines lines.
    TraceViewer(const QString &path, qsizetype maximumLines, QWidget *parent = nullptr);
    ~TraceViewer() override;

    MonitorBox &monitorBox() { return *m_box; }
    MonitorViewOptions viewOptions() const { return m_log->viewOptions(); }
    // Writes the monitor afresh with the options; the View menu follows.
    void setViewOptions(const MonitorViewOptions &options);
    // A streamed file is read to its end (or to a bad line).
    bool isReading() const { return m_batch.isActive(); }

signals:
    void viewOptionsChanged(const MonitorViewOptions &options);
    // A streamed file has a bad line: "FILE:LINE: what is wrong"; once a reading.
    void readFailed(const QString &error);

private:
    void build();
    void showRecords();
    void readBatch();
    void showSummary();

    QString m_path;
    bool m_streamed = false;
    QList<TraceRecord> m_records; // not streamed: all of them
    QString m_error;
    qsizetype m_maximumLines = MonitorLog::DefaultMaximumLines;
    std::unique_ptr<TraceReader> m_reader; // streamed: the file, as far as it is read
    qint64 m_read = 0;            // streamed: the records read so far
    QTimer m_batch;
    MonitorBox *m_box = nullptr;
    std::unique_ptr<MonitorLog> m_log;
    QAction *m_timestamps = nullptr;
    QAction *m_explain = nullptr;
    QLabel *m_summary = nullptr;
};
