#include "runner/progressprinter.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int RedrawMs = 200;

QString seconds(qint64 ms, int decimals)
{
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', decimals);
}

int terminalWidth(std::FILE *out)
{
    winsize size{};
    if (::ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

ProgressPrinter::ProgressPrinter(const QStringList &unitNames, const QStringList &stepTitles, bool live,
                                 std::FILE *out, QObject *parent)
    : QObject(parent), m_stepTitles(stepTitles), m_live(live), m_out(out)
{
    for (const QString &name : unitNames) {
        UnitState unit;
        unit.name = name;
        m_units.append(unit);
        m_nameWidth = qMax(m_nameWidth, name.size());
    }
    if (m_live) {
        m_width = terminalWidth(out);
        connect(&m_timer, &QTimer::timeout, this, &ProgressPrinter::redraw);
        m_timer.start(RedrawMs);
    }
}

void ProgressPrinter::print(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

void ProgressPrinter::stepStarted(int unit, int step)
{
    UnitState &state = m_units[unit];
    state.step = step;
    state.elapsed.start();
}

void ProgressPrinter::stepFinished(const StepProgress &progress)
{
    UnitState &state = m_units[progress.unit];
    switch (progress.status) {
    case StepRecord::Status::Passed:
        ++state.passed;
        break;
    case StepRecord::Status::Failed:
        ++state.failed;
        break;
    case StepRecord::Status::Skipped:
        ++state.skipped;
        break;
    }
    if (progress.step + 1 >= m_stepTitles.size())
        state.done = true;
    if (m_live)
        return;

    const QString head = QStringLiteral("%1  (%2/%3)  %4")
                             .arg(state.name.leftJustified(m_nameWidth))
                             .arg(progress.step + 1)
                             .arg(m_stepTitles.size())
                             .arg(m_stepTitles.value(progress.step));
    if (progress.status == StepRecord::Status::Skipped) {
        if (progress.summary == state.lastSkipReason)
            return;
        state.lastSkipReason = progress.summary;
        print(QStringLiteral("%1  skipped: %2%3\n")
                  .arg(head, progress.summary,
                       progress.step + 1 < m_stepTitles.size() ? QStringLiteral(" (and the steps after it)") : QString()));
        return;
    }
    state.lastSkipReason.clear();
    const bool fail = progress.status == StepRecord::Status::Failed;
    print(QStringLiteral("%1  %2  %3%4\n")
              .arg(head, fail ? QStringLiteral("FAIL") : QStringLiteral("pass"), seconds(progress.durationMs, 3),
                   fail ? QStringLiteral("  ") + progress.summary : QString()));
}

QString ProgressPrinter::liveLine(const UnitState &unit) const
{
    QString line = unit.name.leftJustified(m_nameWidth) + QStringLiteral("  ");
    if (unit.done) {
        line += QStringLiteral("done: %1 passed, %2 failed, %3 skipped").arg(unit.passed).arg(unit.failed).arg(unit.skipped);
    } else if (unit.step < 0) {
        line += QStringLiteral("opening the port");
    } else {
        line += QStringLiteral("step %1 of %2  %3  %4")
                    .arg(unit.step + 1)
                    .arg(m_stepTitles.size())
                    .arg(m_stepTitles.value(unit.step), seconds(unit.elapsed.elapsed(), 1));
        if (unit.failed > 0)
            line += QStringLiteral("  (%1 failed)").arg(unit.failed);
    }
    // A line that wraps would throw the redrawing off.
    if (m_width > 1 && line.size() >= m_width)
        line = line.left(m_width - 1);
    return line;
}

void ProgressPrinter::redraw()
{
    QString text;
    if (m_drawn)
        text += QStringLiteral("\x1b[%1A").arg(m_units.size());
    for (const UnitState &unit : std::as_const(m_units))
        text += QStringLiteral("\r\x1b[2K") + liveLine(unit) + QLatin1Char('\n');
    m_drawn = true;
    print(text);
}

void ProgressPrinter::finish()
{
    if (!m_live)
        return;
    m_timer.stop();
    redraw();
    print(QStringLiteral("\n"));
}
