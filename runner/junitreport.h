#pragma once

// A run as JUnit XML, the form that CI systems (GitLab, Jenkins, ...) gather:
// <testsuites> holds a <testsuite> per unit, which holds a <testcase> per step
// with its time; a failed step has a <failure> (message: how it missed its
// expectation; type: its outcome; text: the detail with the last blocks), a
// skipped one <skipped>. A port that did not open is a testcase "port open"
// with an <error>. Elements and attributes follow the common JUnit schema.

#include "runner/runrecord.h"

#include <QByteArray>

QByteArray junitXml(const RunRecord &run);
