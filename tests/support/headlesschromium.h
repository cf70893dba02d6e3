#pragma once

// A page opened as a reader opens it, in Debian's chromium without a display:
// the DOM after it loaded, and every message the page's console printed (a
// script error, a load that its content policy blocked). The browser may
// resolve no host name at all, so nothing a page asks for can leave the
// machine. Found on PATH as "chromium" (or named by CARDTOOL_CHROMIUM).

#include <QString>
#include <QStringList>

struct PageLoad {
    bool loaded = false;       // chromium ran and gave the DOM
    QString error;             // why not
    QString dom;               // the document after loading, serialised
    QStringList console;       // the console's messages, one a line
};

// The browser to use; empty when there is none.
QString chromiumProgram();

// Opens the file and waits (at most timeoutMs) for the DOM.
PageLoad loadPage(const QString &path, int timeoutMs);

// Takes a screenshot of the page at the given width and height into png.
bool screenshotPage(const QString &path, const QString &png, int width, int height, int timeoutMs);

// The resources the DOM would fetch: src= and href= that are not in-page
// anchors, url(...) other than url(#...), <script>, <link>, @import. Empty for
// a page that stands alone.
QStringList outsideReferences(const QString &dom);
