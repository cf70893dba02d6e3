#include "app/tracehtmlmain.h"

#include "core/outputclashes.h"
#include "core/outputfile.h"
#include "core/terminaltext.h"
#include "report/tracehtml.h"

#include <cstdio>

namespace {

void printError(const QString &text)
{
    // The trace's fault quotes what the file holds: never raw on the terminal.
    const QByteArray bytes = TerminalText::shownLines(QStringLiteral("cardtool: %1\n").arg(text)).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

int TraceHtmlMain(const QString &tracePath, const QString &pagePath)
{
    // The page must not replace the trace it is made from.
    OutputClashes clashes;
    clashes.addInput(QStringLiteral("the trace %1").arg(tracePath), tracePath);
    clashes.addOutput(QStringLiteral("--html %1").arg(pagePath), pagePath);
    if (const QString clash = clashes.firstClash(); !clash.isEmpty()) {
        printError(clash);
        return 2;
    }
    QByteArray page;
    QString error;
    if (!TraceHtmlPage(tracePath, &page, &error)) {
        printError(error);
        return 1;
    }
    if (!WriteOutputFile(pagePath, page, &error)) {
        printError(QStringLiteral("cannot write %1: %2").arg(pagePath, error));
        return 3;
    }
    return 0;
}
