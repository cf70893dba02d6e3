#pragma once

// Where a unit's steps wait for the JUnit and JSON reports: each step, as it
// ends, is written in its report's own form to a temporary file (JUnit: its
// <testcase>; JSON: its object), and the reports copy them at the end, so
// that the memory of a run does not grow with the steps it has run. Written
// on the unit's thread; read once the unit is done. The spill knows neither
// report: whoever opens it gives each report's form of a step.

#include "core/protocolsettings.h"
#include "runner/runrecord.h"

#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

class QIODevice;

// How one step stands in a report: JUnit's <testcase> (junitreport.h),
// JSON's object (jsonreport.h).
using StepForm = std::function<QByteArray(const StepRecord &step, const FramingSettings &framing)>;

class ReportSpill {
public:
    // A spill for each report whose form is given; false with the reason
    // when a temporary file cannot be made.
    bool open(StepForm junitForm, StepForm jsonForm, QString *error);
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
    StepForm m_junitForm;
    StepForm m_jsonForm;
    FramingSettings m_framing;
    bool m_jsonEmpty = true;
    QString m_error;
};

// Writes all of bytes to out; false with the device's reason.
bool writeAll(QIODevice *out, const QByteArray &bytes, QString *error);
