/*
 * Keeps one state per unit and turns the start and end of steps into terminal output.
 * stepStarted() and stepFinished() update the state; in live mode a timer paints it through
 * redraw(), otherwise stepFinished() prints a line itself. setQuiet() replaces both with a filter
 * on those lines and a second timer that prints the counts. finish() stops the timers and, in live
 * mode, paints the final state.
 */
#include "runner/progressprinter.h"

#include "core/terminaltext.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int RedrawMs = 200;

QString seconds(qint64 ms, int decimals)
{
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', decimals);
}

} // namespace

ProgressPrinter::ProgressPrinter(const QStringList &unitNames, qint64 stepCount, bool live, std::FILE *out,
                                 QObject *parent)
    : QObject(parent), m_stepCount(stepCount), m_live(live), m_out(out)
{
    // The width is taken from the names as shown, since those are what gets padded. A unit's index
    // here is the index that stepStarted() and StepProgress use.
    for (const QString &name : unitNames) {
        UnitState unit;
        unit.name = TerminalText::shown(name); // from the sequence
        m_units.append(unit);
        m_nameWidth = qMax(m_nameWidth, unit.name.size());
    }
    if (m_live) {
        // When the size cannot be read, or comes back as 0, the defaults of 80 columns and 24 rows
        // stay.
        winsize size{};
        if (::ioctl(fileno(out), TIOCGWINSZ, &size) == 0) {
            if (size.ws_col > 0)
                m_width = size.ws_col;
            if (size.ws_row > 0)
                m_rows = size.ws_row;
        }
        connect(&m_timer, &QTimer::timeout, this, &ProgressPrinter::redraw);
        m_timer.start(RedrawMs);
    }
}

// To be called once, as each call connects another summary. The constructor may have started the
// redraw timer already, so it is stopped here along with m_live.
void ProgressPrinter::setQuiet(int summaryEveryMs)
{
    m_quiet = true;
    m_live = false;
    m_timer.stop();
    m_runTime.start();
    connect(&m_summaryTimer, &QTimer::timeout, this, [this] {
        print(QStringLiteral("%1 s: %2\n").arg(m_runTime.elapsed() / 1000).arg(summaryLine()));
    });
    m_summaryTimer.start(summaryEveryMs);
}

void ProgressPrinter::print(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    // Flushed each time: a buffered stream would hold back the live lines and the latest lines of
    // a log.
    std::fflush(m_out);
}

void ProgressPrinter::stepStarted(int unit, qint64 ordinal, const QString &title)
{
    UnitState &state = m_units[unit];
    state.step = ordinal;
    state.title = TerminalText::shown(title);
    state.elapsed.start();
}

void ProgressPrinter::stepFinished(const StepProgress &progress)
{
    // The counts come before the live check below, because the live lines and the summary read
    // them too.
    UnitState &state = m_units[progress.unit];
    switch (progress.status) {
    case StepRecord::Status::Passed:
        state.passed += progress.count;
        break;
    case StepRecord::Status::Failed:
        state.failed += progress.count;
        break;
    case StepRecord::Status::Skipped:
        state.skipped += progress.count;
        break;
    }
    // A record that counts for 12 steps ends the unit even when its ordinal is below m_stepCount.
    if (progress.ordinal >= m_stepCount || progress.count > 1) // the rest, not run, is one record
        state.done = true;
    if (m_live)
        return;

    const QString name = state.name.leftJustified(m_nameWidth);
    // The step's title and problems name what the sequence and the system gave.
    const QString title = TerminalText::shown(progress.title);
    const QString summary = TerminalText::shown(progress.summary);
    if (progress.ordinal <= 0) { // the port, or the unit lost
        print(QStringLiteral("%1  %2  ERROR  %3\n").arg(name, title, summary));
        return;
    }
    const QString head =
        QStringLiteral("%1  (%2/%3)  %4").arg(name).arg(progress.ordinal).arg(m_stepCount).arg(title);
    if (progress.status == StepRecord::Status::Skipped) {
        print(QStringLiteral("%1  skipped: %2\n").arg(head, summary));
        return;
    }
    const bool fail = progress.status == StepRecord::Status::Failed;
    // Quiet drops only a pass at the first attempt. Skipped steps have been printed above, and a
    // pass that took two attempts still goes out, as "flaky".
    if (m_quiet && !fail && progress.attempts == 1)
        return;
    const QString word = fail ? QStringLiteral("FAIL") : progress.attempts > 1 ? QStringLiteral("flaky") : QStringLiteral("pass");
    const QString attempts = fail && progress.attempts > 1 ? QStringLiteral("  (%1 attempts)").arg(progress.attempts) : QString();
    print(QStringLiteral("%1  %2  %3%4%5\n")
              .arg(head, word, seconds(progress.durationMs, 3), attempts,
                   fail || progress.attempts > 1 ? QStringLiteral("  ") + summary : QString()));
}

// Only live lines are cut. At 80 columns a line of 80 characters or more becomes 79, so the last
// column stays free.
QString ProgressPrinter::fitted(QString line) const
{
    // A line that wraps would throw the redrawing off.
    if (m_live && m_width > 1 && line.size() >= m_width)
        line = line.left(m_width - 1);
    return line;
}

QString ProgressPrinter::liveLine(const UnitState &unit) const
{
    QString line = unit.name.leftJustified(m_nameWidth) + QStringLiteral("  ");
    if (unit.done) {
        line += QStringLiteral("done: %1 passed, %2 failed, %3 skipped").arg(unit.passed).arg(unit.failed).arg(unit.skipped);
    } else if (unit.step <= 0) {
        line += QStringLiteral("opening the port");
    } else {
        line += QStringLiteral("step %1 of %2  %3  %4")
                    .arg(unit.step)
                    .arg(m_stepCount)
                    .arg(unit.title, seconds(unit.elapsed.elapsed(), 1));
        if (unit.failed > 0)
            line += QStringLiteral("  (%1 failed)").arg(unit.failed);
    }
    return fitted(line);
}

QString ProgressPrinter::summaryLine() const
{
    int done = 0;
    // The lowest step among the units not done: with units at 7 and 3 and one done, it is 3. A
    // unit that has not started gives 0; -1 means that all are done, and the phrase is left out.
    qint64 slowest = -1;
    qint64 passed = 0;
    qint64 failed = 0;
    qint64 skipped = 0;
    for (const UnitState &unit : m_units) {
        done += unit.done ? 1 : 0;
        if (!unit.done && (slowest < 0 || unit.step < slowest))
            slowest = unit.step;
        passed += unit.passed;
        failed += unit.failed;
        skipped += unit.skipped;
    }
    QString line = QStringLiteral("%1 units, %2 done").arg(m_units.size()).arg(done);
    if (slowest >= 0)
        line += QStringLiteral(", the slowest at step %1 of %2").arg(slowest).arg(m_stepCount);
    line += QStringLiteral(": %1 passed, %2 failed, %3 skipped").arg(passed).arg(failed).arg(skipped);
    return fitted(line);
}

// Moves the cursor up over the lines drawn last time, then clears and rewrites each. m_drawnLines
// must match what was printed, or the next drawing starts on the wrong row. Each line ends in a
// newline that needs a row for the cursor, so 24 rows hold 23 units; 24 units get the summary.
void ProgressPrinter::redraw()
{
    if (m_stopped)
        return;
    QString text;
    if (m_drawnLines > 0)
        text += QStringLiteral("\x1b[%1A").arg(m_drawnLines);
    // More units than rows would scroll stale lines into the scrollback.
    if (m_units.size() >= m_rows) {
        text += QStringLiteral("\r\x1b[2K") + summaryLine() + QLatin1Char('\n');
        m_drawnLines = 1;
    } else {
        for (const UnitState &unit : std::as_const(m_units))
            text += QStringLiteral("\r\x1b[2K") + liveLine(unit) + QLatin1Char('\n');
        m_drawnLines = int(m_units.size());
    }
    print(text);
}

void ProgressPrinter::interrupted()
{
    if (!m_live || m_stopped)
        return;
    m_timer.stop();
    // The last drawing must come before m_stopped is set, because redraw() does nothing after
    // that.
    redraw();
    m_stopped = true;
}

void ProgressPrinter::finish()
{
    m_summaryTimer.stop();
    if (!m_live)
        return;
    m_timer.stop();
    // After interrupted() this draws nothing, and only the closing newline is printed.
    redraw();
    print(QStringLiteral("\n"));
}
