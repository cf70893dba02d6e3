#pragma once

// Where a unit's steps wait for the JUnit and JSON reports: each step, as it
// ends, is written in its report's own form to a temporary file (JUnit: its
// <testcase>; JSON: its object), and the reports copy them at the end, so
// that the memory of a run does not grow with the steps it has run. Written
// on the unit's thread; read once the unit is done.

#include "core/protocolsettings.h"
#include "runner/runrecord.h"

#include <QString>
#include <QTemporaryFile>

#include <memory>

class QIODevice;

class ReportSpill {
public:
    // className names the testcases ("sequence.unit"); false with the reason
    // when a temporary file cannot be made.
    bool open(bool junit, bool json, const QString &className, QString *error);
    void setFraming(const FramingSettings &framing) { m_framing = framing; }

    // A step that ended; a write that fails is remembered, not retried.
    void append(const StepRecord &step);
    // The first write that failed, or empty.
    QString errorString() const { return m_error; }

    // The testcases, one after another.
    bool copyJunit(QIODevice *out, QString *error) const;
    // The step objects, separated by commas.
    bool copyJson(QIODevice *out, QString *error) const;

private:
    void write(QTemporaryFile *file, const QByteArray &bytes);

    std::unique_ptr<QTemporaryFile> m_junit;
    std::unique_ptr<QTemporaryFile> m_json;
    QString m_className;
    FramingSettings m_framing;
    bool m_jsonEmpty = true;
    QString m_error;
};

// Writes all of bytes to out; false with the device's reason.
bool writeAll(QIODevice *out, const QByteArray &bytes, QString *error);
