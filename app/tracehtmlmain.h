#pragma once

#include <QString>

// cardtool --show-trace TRACE --html PAGE: the trace drawn as one HTML page,
// written through the safe-output rules (an existing page is replaced only
// once the new one is whole). The exit status: 0 written, 1 the trace could
// not be read, 3 the page could not be written.
int TraceHtmlMain(const QString &tracePath, const QString &pagePath);
