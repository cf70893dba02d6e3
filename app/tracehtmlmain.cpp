#include "app/tracehtmlmain.h"

#include "core/outputfile.h"
#include "report/tracehtml.h"

#include <cstdio>

namespace {

void printError(const QString &text)
{
    const QByteArray bytes = QStringLiteral("cardtool: %1\n").arg(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

int TraceHtmlMain(const QString &tracePath, const QString &pagePath)
{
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
