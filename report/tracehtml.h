#pragma once

// A trace file as one self-contained page: what it holds in numbers, and the
// whole session as a sequence diagram (step markers as bands with their
// result, long silences folded, a flood shown as a count), read one record at
// a time, so that a trace of any size makes a page of bounded size.

#include <QByteArray>
#include <QString>

// False, with *error ("FILE:LINE: what is wrong"), when the trace cannot be
// read; a trace that is cut or bad part of the way draws what came before it
// and says so at the top.
bool TraceHtmlPage(const QString &tracePath, QByteArray *page, QString *error);
