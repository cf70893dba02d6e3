#pragma once

// What a JUnit consumer (Jenkins, GitLab, the Surefire report readers)
// takes for granted in a report, checked: the counts of <testsuites> and of
// each <testsuite> equal their children (tests, failures, errors, skipped),
// a testcase has at most one result, the reruns of Maven Surefire stand
// where they belong (<flakyFailure>/<flakyError> in a testcase that passed,
// <rerunFailure> beside a <failure>, <rerunError> beside an <error>), each
// with its message and type, and every time is a number of seconds.

#include <QByteArray>
#include <QStringList>

struct JUnitShape {
    QStringList problems; // empty: the report keeps the conventions
    int testcases = 0;
    int flaky = 0;        // testcases with a <flakyFailure> or <flakyError>
    int reruns = 0;       // <rerunFailure> and <rerunError> elements
};

JUnitShape checkJUnitConventions(const QByteArray &xml);
