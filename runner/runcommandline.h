#pragma once

// The command line of "cardtool run".

#include "monitor/tracerotation.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct RunOptions {
    QString sequenceFile;
    QList<QPair<QString, QString>> ports; // --port NAME=DEVICE
    int simulate = 0;                     // --simulate N
    QString junitFile;                    // --junit FILE
    QString jsonFile;                     // --json FILE
    QString htmlFile;                     // --html FILE
    QString traceDirectory;               // --trace DIR
    bool overwriteTraces = false;         // --overwrite: the traces of an earlier run are replaced
    TraceRotation traceRotation;          // --trace-max SIZE, --trace-keep N
    QStringList units;                    // --unit NAME
    bool check = false;                   // --check: read and plan, send nothing
    QString replayTrace;                  // --replay TRACE.jsonl
    bool replayToEnd = false;             // --replay-to-end: a replay that stopped short of the recording fails
    bool quiet = false;                   // --quiet: only failures, counts now and then, and the summary
    QStringList stepPatterns;             // --step PATTERN: only the steps that match one
};

class RunCommandLine {
public:
    enum class Outcome { Run, Help, Error };

    // The arguments after "cardtool run".
    Outcome parse(const QStringList &arguments);

    const RunOptions &options() const { return m_options; }
    QString errorText() const { return m_errorText; }
    static QString helpText();

private:
    RunOptions m_options;
    QString m_errorText;
};
