#pragma once

// A run as JUnit XML, the form that CI systems (GitLab, Jenkins, ...) gather:
// <testsuites> holds a <testsuite> per unit, which holds a <testcase> per step
// with its time and start; a failed step has a <failure> (message: how it
// missed its expectation; type: the expectation that missed; text: the
// detail; <system-out>: the step's last blocks), a skipped one <skipped>. A
// port that did not open ("port open") and a unit lost ("unit lost") are
// testcases with an <error>. The steps that an interruption or a stop left
// are one testcase ("3 Read (24/100000)", skipped: "99977 steps not run:
// interrupted"). Elements and attributes follow the common JUnit schema.

#include "runner/reportspill.h"
#include "runner/runrecord.h"

#include <QByteArray>

class QIODevice;

// One step's <testcase>, as the unit's spill keeps it.
QByteArray junitTestcase(const StepRecord &step, const QString &className);
// ... as a spill takes it: the testcases named by className ("sequence.unit").
StepForm junitStepForm(const QString &className);
// The whole report, the testcases from each unit's spill (or, without one,
// from its listed steps); false with the reason when out took not all of it.
bool writeJunit(const RunRecord &run, QIODevice *out, QString *error);
QByteArray junitXml(const RunRecord &run);
