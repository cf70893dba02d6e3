/*
 * Compares two saved traces and reports the result as text or JSON on standard output.
 * CompareMain() reads its own small command line, hands both paths to CompareTraces() and turns
 * the result into the exit status: 0 for the same, 1 for a difference, 2 for wrong usage or a
 * failed comparison.
 */
#include "app/comparemain.h"

#include "core/terminaltext.h"
#include "monitor/tracecompare.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

void print(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Returns the status as well, so that a caller can report and leave in one statement.
int usage(const QString &text)
{
    print(stderr, QStringLiteral("cardtool --compare-traces: %1\nUsage: cardtool --compare-traces A.jsonl B.jsonl "
                                 "[--tolerance MS] [--json]\n")
                      .arg(text)
                      .toLocal8Bit());
    return 2;
}

} // namespace

int CompareMain(int argc, char *argv[])
{
    // QCoreApplication::arguments() needs this object; no event loop is run.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption compare(QStringLiteral("compare-traces"), QString(), QStringLiteral("A"));
    const QCommandLineOption tolerance(QStringLiteral("tolerance"), QString(), QStringLiteral("MS"));
    const QCommandLineOption json(QStringLiteral("json"), QString());
    parser.addOptions({compare, tolerance, json});
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    const QStringList rest = parser.positionalArguments();
    // The first trace is the value of --compare-traces, so just one positional argument, the
    // second trace, may remain.
    if (rest.size() != 1)
        return usage(QStringLiteral("give two traces"));
    // -1 means that no tolerance was given, which keeps it apart from a tolerance of 0; a typed -1
    // is refused below.
    qint64 toleranceMs = -1;
    if (parser.isSet(tolerance)) {
        bool ok = false;
        toleranceMs = parser.value(tolerance).toLongLong(&ok);
        if (!ok || toleranceMs < 0)
            return usage(QStringLiteral("--tolerance takes milliseconds, 0 or more"));
    }
    const QString a = parser.value(compare);
    const QString b = rest.first();
    const TraceComparison result = CompareTraces(a, b, toleranceMs);
    if (!result.error.isEmpty()) {
        print(stderr, TerminalText::shownLines(QStringLiteral("cardtool: %1\n").arg(result.error)).toLocal8Bit());
        // Not 1, which a script would read as "the traces differ".
        return 2;
    }
    // The text names the traces' step titles: never raw on the terminal. JSON
    // escapes every control character itself.
    print(stdout, parser.isSet(json) ? result.json(a, b) : TerminalText::shownLines(result.text(a, b)).toLocal8Bit());
    return result.same ? 0 : 1;
}
