/*
 * Draws three small charts as SVG text for the reports: a strip of results over the run, a plot of
 * durations over the run, and a bar chart. Each function first fixes its scale from the data, then
 * writes fixed parts and data in painting order, where later elements cover earlier ones. The two
 * time charts share the same rule for their time axis, and the helpers above them escape and
 * format what is shown. No state is kept between calls.
 */
#include "report/svgcharts.h"

#include "report/html.h"
#include "report/palette.h"

#include <algorithm>

namespace {

QByteArray num(double value)
{
    return QByteArray::number(value, 'f', 1);
}

// The content is escaped, but extra goes into the tag as it is, so it must be finished attributes
// with a space in front.
QByteArray text(double x, double y, const QString &content, const char *extra = "")
{
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + extra + ">" + Html::escape(content) + "</text>";
}

// Without a valid start there is no clock to show, so the time since the start of the run is given
// instead.
QString clockAt(const QDateTime &start, qint64 ms)
{
    if (!start.isValid())
        return Html::duration(ms);
    return start.addMSecs(ms).toString(QStringLiteral("HH:mm:ss"));
}

// Zero counts are dropped, so a bin with three passes and one failure reads "3 pass, 1 fail".
QString countsText(const ResultBin &bin)
{
    QStringList parts;
    const auto add = [&](qint64 n, const char *word) {
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(word));
    };
    add(bin.passed, "pass");
    add(bin.flaky, "flaky");
    add(bin.failed, "fail");
    add(bin.skipped, "skipped");
    add(bin.lost, "lost");
    add(bin.interrupted, "interrupted");
    return parts.join(QStringLiteral(", "));
}

} // namespace

namespace SvgCharts {

QByteArray resultStrip(const TimeBins<ResultBin> &bins, qint64 runMs, const QDateTime &start, const QString &title)
{
    constexpr double Width = 600, Left = 10, Top = 6, MarkArea = 28, Height = 56;
    // The axis covers the run or the end of the last used bin, whichever is later. The last bin
    // usually reaches past the run's end, and its column would otherwise leave the drawing on the
    // right.
    const double span = double(std::max<qint64>(runMs, bins.widthMs() * std::max(1, bins.used())));
    const auto xOf = [&](qint64 ms) { return Left + (Width - 2 * Left) * double(ms) / span; };
    // Half a unit is left free between neighbours. With 1000 ms bins over 60 000 ms a bin takes
    // 580 / 60 = 9.7 units and its column 9.2; many narrow bins still get 1.5 each and may then
    // overlap.
    const double binWidth = std::max(1.5, xOf(bins.widthMs()) - Left - 0.5);

    QByteArray svg = "<svg class=\"strip\" role=\"img\" width=\"" + num(Width) + "\" height=\"" + num(Height)
                     + "\" viewBox=\"0 0 " + num(Width) + ' ' + num(Height) + "\">";
    svg += "<title>" + Html::escape(title) + "</title>";
    svg += QByteArray("<defs><pattern id=\"failHatch\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\" "
                      "patternTransform=\"rotate(45)\"><rect width=\"4\" height=\"4\" fill=\"")
           + Palette::Fail + "\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"4\" stroke=\"#000\" stroke-opacity=\"0.45\" "
           "stroke-width=\"1.5\"/></pattern></defs>";
    svg += "<line x1=\"" + num(Left) + "\" y1=\"" + num(Top + MarkArea) + "\" x2=\"" + num(Width - Left) + "\" y2=\""
           + num(Top + MarkArea) + "\" stroke=\"" + Palette::Faint + "\"/>";
    // Collected apart and added after the loop, so that the column of a later bin cannot cover the
    // line or the word of an earlier event.
    QByteArray markers;
    for (int i = 0; i < bins.used(); ++i) {
        const ResultBin &bin = bins.bin(i);
        if (bin.empty())
            continue;
        const qint64 fromMs = qint64(i) * bins.widthMs();
        const double x = xOf(fromMs);
        const QString tip = clockAt(start, fromMs) + QStringLiteral("–") + clockAt(start, fromMs + bins.widthMs())
                            + QStringLiteral(": ") + countsText(bin);
        // A column of the bin's steps: failures from the bottom (hatched, so
        // that they stand out without colour), then flaky, skipped and passed.
        const qint64 steps = bin.passed + bin.failed + bin.flaky + bin.skipped;
        // Lost and interrupted do not count as steps, so a bin holding only those gets a marker
        // and no column, and the heights below never divide by zero.
        if (steps > 0) {
            svg += "<g class=\"mark\" data-failed=\"" + QByteArray::number(bin.failed) + "\" data-flaky=\""
                   + QByteArray::number(bin.flaky) + "\" data-passed=\"" + QByteArray::number(bin.passed) + "\"><title>" + Html::escape(tip)
                   + "</title>";
            double bottom = Top + MarkArea;
            const auto part = [&](qint64 count, const char *fill, const char *stroke) {
                if (count == 0)
                    return;
                // Heights are shares of the bin's own steps, not counts: one failure among four
                // steps takes 7 of the 28 units. The minimum keeps a single failure among
                // thousands visible, at the price of a stack that can rise slightly above the mark
                // area. Each part moves bottom up, so the order of the calls below is the order of
                // the stack.
                const double height = std::max(1.5, MarkArea * double(count) / double(steps));
                bottom -= height;
                svg += "<rect x=\"" + num(x) + "\" y=\"" + num(bottom) + "\" width=\"" + num(binWidth) + "\" height=\""
                       + num(height) + "\" fill=\"" + fill + "\"" + (stroke ? QByteArray(" stroke=\"") + stroke + "\"" : QByteArray())
                       + "/>";
            };
            part(bin.failed, "url(#failHatch)", nullptr);
            part(bin.flaky, Palette::Flaky, nullptr);
            part(bin.skipped, "#ffffff", Palette::Skipped);
            part(bin.passed, Palette::Pass, nullptr);
            svg += "</g>";
        }
        if (bin.lost > 0 || bin.interrupted > 0) {
            // When a bin has both, lost gives the colour and the word; the tooltip still lists the
            // two counts.
            const char *colour = bin.lost > 0 ? Palette::Lost : Palette::Ink;
            const QString word = bin.lost > 0 ? QStringLiteral("lost") : QStringLiteral("interrupted");
            markers += "<g class=\"event\"><line x1=\"" + num(x) + "\" y1=\"" + num(Top - 4) + "\" x2=\"" + num(x)
                       + "\" y2=\"" + num(Top + MarkArea) + "\" stroke=\"" + colour + "\" stroke-width=\"2\""
                       + (bin.lost > 0 ? "" : " stroke-dasharray=\"3 2\"") + "/>";
            // Near the right end the word stands to the left of its line.
            const bool atEnd = x > Width - 70;
            markers += text(atEnd ? x - 3 : x + 3, Top + 8, word,
                            atEnd ? " font-size=\"10\" font-weight=\"bold\" text-anchor=\"end\"" : " font-size=\"10\" font-weight=\"bold\"");
            markers += "<title>" + Html::escape(tip) + "</title></g>";
        }
    }
    svg += markers;
    // The wall clock under the strip, so that "went bad at 03:10" can be read off.
    for (int tick = 0; tick <= 4; ++tick) {
        // Five labels at the quarters of the axis: a two-hour run from 01:00 gets 01:00, 01:30,
        // 02:00, 02:30 and 03:00. The first and last are anchored at their outer edge so that they
        // stay inside the drawing.
        const qint64 ms = qint64(span * tick / 4);
        const char *anchor = tick == 0 ? " text-anchor=\"start\"" : tick == 4 ? " text-anchor=\"end\"" : " text-anchor=\"middle\"";
        // The joined attribute string is a temporary that lives until the end of this statement,
        // long enough for text to copy from its pointer.
        svg += text(xOf(ms), Height - 6, clockAt(start, ms), (QByteArray(anchor) + " font-size=\"10\" fill=\"#555\"").constData());
    }
    svg += "</svg>";
    return svg;
}

QByteArray durationPlot(const TimeBins<DurationBin> &bins, qint64 runMs, const QString &title)
{
    constexpr double Width = 240, Height = 54, Left = 40, Right = 4, Top = 4, Bottom = 14;
    // Starting at 1 keeps yOf from dividing by zero when there are no bins or all times are 0 ms.
    qint64 top = 1;
    for (int i = 0; i < bins.used(); ++i)
        top = std::max(top, bins.bin(i).maxMs);
    const double span = double(std::max<qint64>(runMs, bins.widthMs() * std::max(1, bins.used())));
    const auto xOf = [&](double ms) { return Left + (Width - Left - Right) * ms / span; };
    // SVG counts y downwards, so the value is turned over. With a top of 200 ms, 50 ms lies at 4 +
    // 36 * 0.75 = 31, a quarter of the way up.
    const auto yOf = [&](double ms) { return Top + (Height - Top - Bottom) * (1.0 - ms / double(top)); };

    QByteArray svg = "<svg class=\"plot\" role=\"img\" width=\"" + num(Width) + "\" height=\"" + num(Height)
                     + "\" viewBox=\"0 0 " + num(Width) + ' ' + num(Height) + "\"><title>" + Html::escape(title)
                     + "</title>";
    svg += "<rect x=\"" + num(Left) + "\" y=\"" + num(Top) + "\" width=\"" + num(Width - Left - Right) + "\" height=\""
           + num(Height - Top - Bottom) + "\" fill=\"none\" stroke=\"" + Palette::Faint + "\"/>";
    svg += text(Left - 3, Top + 8, Html::duration(top), " font-size=\"9\" text-anchor=\"end\"");
    svg += text(Left - 3, Height - Bottom, QStringLiteral("0"), " font-size=\"9\" text-anchor=\"end\"");
    svg += text(Left, Height - 3, QStringLiteral("run time →"), " font-size=\"9\" fill=\"#555\"");
    QByteArray line, dots;
    for (int i = 0; i < bins.used(); ++i) {
        const DurationBin &bin = bins.bin(i);
        // Skipping empty bins also protects the mean below from a zero count. The line then runs
        // straight from the bin before to the bin after.
        if (bin.empty())
            continue;
        // Half a bin is added so that the point stands for the middle of its time range, not for
        // its start.
        const double x = xOf((double(i) + 0.5) * double(bins.widthMs()));
        // The line follows the mean of each bin and the dots its maximum, so one slow step shows
        // as a dot far above the line. Dots are written out first and the line lies on top.
        line += (line.isEmpty() ? "" : " ") + num(x) + ',' + num(yOf(bin.sumMs / double(bin.count)));
        dots += "<circle cx=\"" + num(x) + "\" cy=\"" + num(yOf(double(bin.maxMs))) + "\" r=\"1.3\" fill=\"#777\"/>";
    }
    svg += dots;
    if (!line.isEmpty())
        svg += "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"" + Palette::Host + "\" stroke-width=\"1.5\"/>";
    svg += "</svg>";
    return svg;
}

QByteArray histogram(const QList<Bar> &bars, const QString &title, const QString &xLabel, const QString &yLabel)
{
    constexpr double Height = 170, Left = 44, Top = 22, Bottom = 40, BarWidth = 34, Gap = 6;
    // The drawing grows with the number of bars, 40 units for each: five bars give 44 + 200 + 10 =
    // 254.
    const double width = Left + double(bars.size()) * (BarWidth + Gap) + 10;
    // At least 1, so that bars with only zero counts come out flat instead of dividing by zero.
    qint64 top = 1;
    for (const Bar &bar : bars)
        top = std::max(top, bar.count);
    const double plotHeight = Height - Top - Bottom;

    QByteArray svg = "<svg class=\"histogram\" role=\"img\" width=\"" + num(width) + "\" height=\"" + num(Height)
                     + "\" viewBox=\"0 0 " + num(width) + ' ' + num(Height) + "\"><title>" + Html::escape(title)
                     + "</title>";
    svg += text(Left, 13, title, " font-size=\"12\" font-weight=\"bold\"");
    svg += "<line x1=\"" + num(Left) + "\" y1=\"" + num(Top) + "\" x2=\"" + num(Left) + "\" y2=\"" + num(Top + plotHeight)
           + "\" stroke=\"#999\"/>";
    svg += text(Left - 4, Top + 8, QString::number(top), " font-size=\"9\" text-anchor=\"end\"");
    svg += text(Left - 4, Top + plotHeight, QStringLiteral("0"), " font-size=\"9\" text-anchor=\"end\"");
    svg += "<text x=\"10\" y=\"" + num(Top + plotHeight / 2) + "\" font-size=\"10\" transform=\"rotate(-90 10 "
           + num(Top + plotHeight / 2) + ")\" text-anchor=\"middle\">" + Html::escape(yLabel) + "</text>";
    for (int i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars.at(i);
        const double x = Left + Gap + double(i) * (BarWidth + Gap);
        // The largest count fills the plot height of 108 units. With a top of 12 a count of 3
        // gives 27, and the bar starts at y = 22 + 108 - 27 = 103 to stand on the base line.
        const double h = plotHeight * double(bar.count) / double(top);
        svg += "<rect x=\"" + num(x) + "\" y=\"" + num(Top + plotHeight - h) + "\" width=\"" + num(BarWidth)
               + "\" height=\"" + num(h) + "\" fill=\"" + Palette::Host + "\"><title>"
               + Html::escape(bar.label + QStringLiteral(": ") + QString::number(bar.count)) + "</title></rect>";
        // An empty bar keeps its place and its label below the axis, but gets no number.
        if (bar.count > 0)
            svg += text(x + BarWidth / 2, Top + plotHeight - h - 2, QString::number(bar.count),
                        " font-size=\"9\" text-anchor=\"middle\"");
        svg += text(x + BarWidth / 2, Top + plotHeight + 11, bar.label, " font-size=\"9\" text-anchor=\"middle\"");
    }
    svg += text(Left + (width - Left) / 2, Height - 6, xLabel, " font-size=\"10\" text-anchor=\"middle\"");
    svg += "</svg>";
    return svg;
}

} // namespace SvgCharts
