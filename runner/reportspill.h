#pragma once

// Where a unit's steps wait for the JUnit and JSON reports: each step, as it
// ends, is written in its report's own form to a spill file (core/spillfile.h:
// JUnit: its <testcase>; JSON: its object), and the reports copy them at the
// end, so that the memory of a run does not grow with the steps it has run.
// A step that could not be kept (a full spill folder) makes the reports
// incomplete: they are then not written at all, and the reports of an
// earlier run stay. Written on the unit's thread; read once the unit is done.
// The spill knows neither report: whoever opens it gives each report's form
// of a step.

#include "core/spillfile.h"
#include "runner/runrecord.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// How one step stands in a report: JUnit's <testcase> (junitreport.h),
// JSON's object (jsonreport.h).
using StepForm = std::function<QByteArray(const StepRecord &step)>;

class ReportSpill {
public:
    // A spill for each report whose form is given; name ("sequence.unit")
    // names it in an error. False with the reason when a spill file cannot
    // be made.
    bool open(const QString &name, StepForm junitForm, StepForm jsonForm, QString *error);

    // A step that ended; a write that fails is remembered, not retried, and
    // no later step is kept.
    void append(const StepRecord &step);
    // The first write that failed, naming the spill folder, or empty.
    QString errorString() const { return m_error; }

    // The testcases, one after another; false, with the reason, when a step
    // was not kept.
    bool copyJunit(QIODevice *out, QString *error) const;
    // The step objects, separated by commas; false as copyJunit().
    bool copyJson(QIODevice *out, QString *error) const;

private:
    void write(SpillFile *file, const QByteArray &bytes);
    bool copy(const SpillFile *from, QIODevice *out, QString *error) const;

    std::unique_ptr<SpillFile> m_junit;
    std::unique_ptr<SpillFile> m_json;
    QString m_className;
    StepForm m_junitForm;
    StepForm m_jsonForm;
    bool m_jsonEmpty = true;
    QString m_error;
};

// Writes all of bytes to out; false with the device's reason.
bool writeAll(QIODevice *out, const QByteArray &bytes, QString *error);
