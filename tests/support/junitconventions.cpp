/*
 * Reads a report as a stream and collects each broken convention as a line of text, going on after
 * each one. An opening suite stores its claimed counts and resets the found ones; each closing
 * testcase adds to the found counts, and the closing suite compares the two and adds the found
 * counts to the root's. The root is thus checked against what was found, not against what its
 * suites claim. Only an XML error ends the reading early, and the problems gathered by then are
 * kept.
 */
#include "tests/support/junitconventions.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// Used both for what an element claims and for what was found inside it. Signed, so that a claimed
// "-1" is read as a number and then reported.
struct Counts {
    qint64 tests = 0;
    qint64 failures = 0;
    qint64 errors = 0;
    qint64 skipped = 0;
};

// The counts that an element claims; a missing or malformed one is a problem.
Counts claimed(const QXmlStreamAttributes &attributes, const QString &where, QStringList *problems)
{
    Counts counts;
    // An empty attribute counts as a missing one. A count left out stays 0 and is still compared
    // later: without errors="..." a suite holding one <error> is reported as claiming 0 where 1
    // was found.
    const auto read = [&](const char *name, qint64 *value, bool required) {
        const QString text = attributes.value(QLatin1String(name)).toString();
        if (text.isEmpty()) {
            if (required)
                *problems << QStringLiteral("%1 has no %2").arg(where, QLatin1String(name));
            return;
        }
        bool ok = false;
        *value = text.toLongLong(&ok);
        if (!ok || *value < 0)
            *problems << QStringLiteral("%1: %2=\"%3\" is no count").arg(where, QLatin1String(name), text);
    };
    read("tests", &counts.tests, true);
    read("failures", &counts.failures, true);
    read("errors", &counts.errors, false);
    read("skipped", &counts.skipped, false);
    return counts;
}

void compare(const Counts &claim, const Counts &found, const QString &where, QStringList *problems)
{
    const auto one = [&](const char *name, qint64 a, qint64 b) {
        if (a != b)
            *problems << QStringLiteral("%1: %2=\"%3\", but %4 found").arg(where, QLatin1String(name)).arg(a).arg(b);
    };
    one("tests", claim.tests, found.tests);
    one("failures", claim.failures, found.failures);
    one("errors", claim.errors, found.errors);
    one("skipped", claim.skipped, found.skipped);
}

void checkTime(const QXmlStreamAttributes &attributes, const QString &where, QStringList *problems)
{
    const QString text = attributes.value(QLatin1String("time")).toString();
    if (text.isEmpty())
        return;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || seconds < 0)
        *problems << QStringLiteral("%1: time=\"%2\" is no number of seconds").arg(where, text);
}

} // namespace

JUnitShape checkJUnitConventions(const QByteArray &xml)
{
    JUnitShape shape;
    QStringList &problems = shape.problems;
    QXmlStreamReader reader(xml);

    Counts rootClaim;
    Counts rootFound;
    bool haveRoot = false;
    Counts suiteClaim;
    Counts suiteFound;
    QString suiteName;
    QString caseName;
    QHash<QString, int> results; // of the testcase open now: its children by name

    // Judges the testcase that has just closed, from the children counted in results, where a name
    // that did not occur gives 0. Must run before the next testcase clears results and before its
    // suite closes, as the suite's found counts grow here.
    const auto endCase = [&] {
        const QString where = QStringLiteral("testcase \"%1\"").arg(caseName);
        const int failure = results.value(QStringLiteral("failure"));
        const int error = results.value(QStringLiteral("error"));
        const int skipped = results.value(QStringLiteral("skipped"));
        // Two elements of the same kind also count as more than one result: two <failure> give 2.
        if (failure + error + skipped > 1)
            problems << where + QStringLiteral(" has more than one result");
        const int flaky = results.value(QStringLiteral("flakyFailure")) + results.value(QStringLiteral("flakyError"));
        if (flaky > 0 && failure + error + skipped > 0)
            problems << where + QStringLiteral(" is flaky but did not pass");
        if (results.value(QStringLiteral("rerunFailure")) > 0 && failure == 0)
            problems << where + QStringLiteral(" has a <rerunFailure> without its <failure>");
        if (results.value(QStringLiteral("rerunError")) > 0 && error == 0)
            problems << where + QStringLiteral(" has a <rerunError> without its <error>");
        // A flaky testcase counts once however many attempts failed, while reruns count one by
        // one: two <flakyFailure> add 1 to flaky, a <failure> with two <rerunFailure> adds 2 to
        // reruns and 1 to the suite's failures.
        shape.flaky += flaky > 0 ? 1 : 0;
        shape.reruns += results.value(QStringLiteral("rerunFailure")) + results.value(QStringLiteral("rerunError"));
        ++shape.testcases;
        ++suiteFound.tests;
        suiteFound.failures += failure;
        suiteFound.errors += error;
        suiteFound.skipped += skipped;
    };

    // 0 outside a testcase, 1 directly inside it, 2 inside one of its children. For a <failure>
    // holding another element it runs 1, 2, 3, 2, 1, 0, and the step to 0 is the testcase's own
    // end.
    int depthInCase = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (depthInCase > 0) {
                ++depthInCase;
                // Only direct children are results; deeper elements just move the depth, so their
                // names cannot be taken for a result.
                if (depthInCase == 2) {
                    ++results[name];
                    const bool rerun = name.startsWith(QLatin1String("flaky")) || name.startsWith(QLatin1String("rerun"));
                    if (rerun && (!attributes.hasAttribute(QLatin1String("message"))
                                  || !attributes.hasAttribute(QLatin1String("type"))))
                        problems << QStringLiteral("testcase \"%1\": <%2> without its message and type").arg(caseName, name);
                }
                // Nothing inside a testcase reaches the suite handling below, whatever its name.
                continue;
            }
            if (name == QLatin1String("testsuites")) {
                haveRoot = true;
                rootClaim = claimed(attributes, QStringLiteral("<testsuites>"), &problems);
                checkTime(attributes, QStringLiteral("<testsuites>"), &problems);
            } else if (name == QLatin1String("testsuite")) {
                suiteName = attributes.value(QLatin1String("name")).toString();
                const QString where = QStringLiteral("testsuite \"%1\"").arg(suiteName);
                suiteClaim = claimed(attributes, where, &problems);
                suiteFound = Counts();
                checkTime(attributes, where, &problems);
            } else if (name == QLatin1String("testcase")) {
                caseName = attributes.value(QLatin1String("name")).toString();
                // The name must have text, but the classname need only be present and may be
                // empty.
                if (caseName.isEmpty() || !attributes.hasAttribute(QLatin1String("classname")))
                    problems << QStringLiteral("a testcase without its name and classname in \"%1\"").arg(suiteName);
                checkTime(attributes, QStringLiteral("testcase \"%1\"").arg(caseName), &problems);
                results.clear();
                depthInCase = 1;
            }
        } else if (reader.isEndElement()) {
            if (depthInCase > 0) {
                if (--depthInCase == 0)
                    endCase();
                // The end tag of a testcase or of something in it is used up here, so only tags
                // outside testcases can close a suite or the root.
                continue;
            }
            const QString name = reader.name().toString();
            if (name == QLatin1String("testsuite")) {
                compare(suiteClaim, suiteFound, QStringLiteral("testsuite \"%1\"").arg(suiteName), &problems);
                // Added only as the suite closes, when its counts are complete; </testsuites>
                // comes after this and finds the full sum.
                rootFound.tests += suiteFound.tests;
                rootFound.failures += suiteFound.failures;
                rootFound.errors += suiteFound.errors;
                rootFound.skipped += suiteFound.skipped;
            } else if (name == QLatin1String("testsuites")) {
                compare(rootClaim, rootFound, QStringLiteral("<testsuites>"), &problems);
            }
        }
    }
    // After an error atEnd() is true and the loop stops, so elements still open were never
    // compared. Empty input gives two problems, this one and the missing root.
    if (reader.hasError())
        problems << QStringLiteral("not well formed: %1 at line %2").arg(reader.errorString()).arg(reader.lineNumber());
    if (!haveRoot)
        problems << QStringLiteral("no <testsuites>");
    return shape;
}
