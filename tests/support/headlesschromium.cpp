/*
 * Runs a local page through a headless Chromium and reports what came of it: the resulting DOM
 * with its console lines, or a screenshot. Both ways find the program, build the common arguments
 * on a temporary profile, add their own and wait for the process to end. The search for references
 * is separate and works on text alone, such as the DOM that a load returned.
 */
#include "tests/support/headlesschromium.h"

#include "tests/support/programrun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

namespace {

QStringList browserArguments(const QString &profile)
{
    // Logging to stderr is what loadPage depends on for its console lines; without it that list
    // would stay empty.
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          // No host name resolves: a page can reach nothing.
                          QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
                          QStringLiteral("--user-data-dir=") + profile,
                          QStringLiteral("--enable-logging=stderr"),
                          QStringLiteral("--v=0")};
    // Chromium's sandbox will not start as root; as any other user it stays on.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    return arguments;
}

} // namespace

QString chromiumProgram()
{
    // The variable wins over PATH and is taken as given, so a wrong path shows up only when the
    // program is run.
    const QString named = qEnvironmentVariable("CARDTOOL_CHROMIUM");
    if (!named.isEmpty())
        return named;
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

PageLoad loadPage(const QString &path, int timeoutMs)
{
    PageLoad load;
    const QString program = chromiumProgram();
    if (program.isEmpty()) {
        load.error = QStringLiteral("no chromium on PATH (scripts/install-deps installs it)");
        return load;
    }
    // Must outlive the run: the directory is deleted when this object goes out of scope.
    QTemporaryDir profile;
    QStringList arguments = browserArguments(profile.path());
    arguments << QStringLiteral("--dump-dom") << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    const ProgramResult result = ProgramRun::run(program, arguments, timeoutMs);
    // An exit code of 0 with no DOM on stdout counts as a failed load too.
    if (result.exitCode != 0 || result.out.isEmpty()) {
        // The browser's own text is filled in last, so a "%1" inside it is not taken for a
        // placeholder. Only its end is kept.
        load.error = QStringLiteral("chromium ended with %1: %2").arg(result.exitCode).arg(result.err.right(2000));
        return load;
    }
    load.loaded = true;
    load.dom = result.out;
    for (const QString &line : result.err.split(QLatin1Char('\n'))) {
        // Chromium marks page console messages this way in its log; its other messages are
        // dropped.
        if (line.contains(QLatin1String(":CONSOLE")))
            load.console << line;
    }
    return load;
}

bool screenshotPage(const QString &path, const QString &png, int width, int height, int timeoutMs)
{
    const QString program = chromiumProgram();
    if (program.isEmpty())
        return false;
    QTemporaryDir profile;
    QStringList arguments = browserArguments(profile.path());
    arguments << QStringLiteral("--hide-scrollbars") << QStringLiteral("--window-size=%1,%2").arg(width).arg(height)
              << QStringLiteral("--screenshot=") + QFileInfo(png).absoluteFilePath()
              << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    // The size is 0 for a missing file as well, so success needs a picture with content.
    return ProgramRun::run(program, arguments, timeoutMs).exitCode == 0 && QFileInfo(png).size() > 0;
}

QStringList outsideReferences(const QString &dom)
{
    QStringList found;
    // Built once and kept between calls. A link within the page is let through: href="#top" gives
    // nothing, while href="x.html" is found as far as its closing quote.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(\bsrc\s*=\s*["']?[^"'\s>]+)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\bhref\s*=\s*["']?(?!#)[^"'\s>]+)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(url\(\s*["']?(?!#)[^)]*\))"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(<script\b|<link\b|@import\b|<iframe\b|<object\b|<embed\b)"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    // Results are grouped by pattern, not by place in the page, and one tag can appear twice:
    // <script src="a.js"> gives both its src and its <script.
    for (const QRegularExpression &pattern : patterns) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(dom);
        while (it.hasNext())
            found << it.next().captured(0);
    }
    return found;
}
