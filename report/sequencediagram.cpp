/*
 * Turns a stream of entries into a bounded list of rows and draws those rows as SVG. add works out
 * the gap since the entry before, counts long one-way runs into m_flood instead of drawing them,
 * and hands finished rows to push, which fills m_head first and then lets m_tail slide. svg walks
 * head, left-out count, tail and the open flood from top to bottom with one running y. Entries
 * should come in the order of time, since gaps, runs and step bands all depend on what was added
 * just before.
 */
#include "report/sequencediagram.h"

#include "monitor/explainnote.h"
#include "report/html.h"
#include "report/palette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Width = 940;
constexpr double HostX = 170;
constexpr double UnitX = 800;
constexpr double BandLeft = 56;
constexpr int MaxLabelBytes = 48;

// QByteArray::number ignores the locale, so the decimal separator is a point, as SVG requires.
QByteArray num(double value)
{
    return QByteArray::number(value, 'f', 1);
}

QByteArray hexOf(const QByteArray &bytes)
{
    QByteArray hex = bytes.left(256).toHex(' ').toUpper();
    if (bytes.size() > 256)
        hex += " …";
    return hex;
}

// A negative gap means there is none to show: the first entry, or one whose wait already has a
// silence row.
QString gapText(qint64 gapMs)
{
    return gapMs < 0 ? QString() : QStringLiteral("+%1").arg(Html::duration(gapMs));
}

const char *bandFill(const QString &result)
{
    if (result == QLatin1String("pass"))
        return "#e3f4ee";
    if (result == QLatin1String("fail"))
        return "#fbe5d9";
    return "#eeeeee";
}

// The extra room a gap gets, so that the time between blocks can be seen
// without a long wait taking the page.
double gapRoom(qint64 gapMs)
{
    // Each tenfold of the gap adds about 6 units: 9 ms gives 6, 99 ms gives 12, 999 ms gives 18.
    return gapMs <= 0 ? 0.0 : std::min(24.0, 6.0 * std::log10(1.0 + double(gapMs)));
}

} // namespace

// The head is never touched again once full; after that the oldest tail row falls out for each new
// one. With 1300 rows the head keeps 1 to 600, the tail 701 to 1300, and 100 are counted as left
// out. The count is of rows, so a fold of many blocks counts as one.
void SequenceDiagram::push(Row row)
{
    if (int(m_head.size()) < HeadRows) {
        m_head.push_back(std::move(row));
        return;
    }
    m_tail.push_back(std::move(row));
    if (int(m_tail.size()) > TailRows) {
        m_tail.pop_front();
        ++m_rowsLeftOut;
    }
}

// Has to run before a row that ends the run is pushed, or the fold would stand below what came
// after it. The reset also clears the count, which is what tells add and svg that no flood is
// open.
void SequenceDiagram::closeFlood()
{
    if (m_flood.count > 0)
        push(m_flood);
    m_flood = Row();
}

// A step that failed failed at its last block: mark it, if it is still drawn.
void SequenceDiagram::markLastBlockFailing()
{
    // Returns true when the search is over, which includes reaching the step's start without
    // finding a block; that keeps the mark from landing on a block of an earlier step. Verdict and
    // silence rows are stepped over.
    const auto mark = [](auto &rows) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (it->kind == Row::Kind::BandStart)
                return true;
            if (it->kind == Row::Kind::Arrow || it->kind == Row::Kind::Fold) {
                it->failing = true;
                return true;
            }
        }
        return false;
    };
    // The tail holds the newer rows, so the head is searched only when the tail has neither a
    // block nor a step start.
    if (!mark(m_tail))
        mark(m_head);
}

void SequenceDiagram::add(const DiagramEntry &entry)
{
    // The first entry has no gap, shown as -1. An entry older than the latest one gets a gap of 0,
    // and m_lastMs does not go back: after 100, a time of 90 gives 0 and the next gap is still
    // measured from 100.
    const qint64 gap = m_started ? std::max<qint64>(0, entry.timeMs - m_lastMs) : -1;
    m_started = true;
    m_lastMs = std::max(m_lastMs, entry.timeMs);

    const bool isBlock = entry.kind == DiagramEntry::Kind::Sent || entry.kind == DiagramEntry::Kind::Received;
    const bool fromHost = entry.kind == DiagramEntry::Kind::Sent;
    if (isBlock) {
        ++m_blocks;
        // A run goes on only in the same direction and without a long silence. Anything else
        // closes the flood first and makes this block the first of a new run, so it is drawn again
        // as an arrow.
        if (m_runLength > 0 && fromHost == m_runFromHost && gap <= SilenceMs) {
            ++m_runLength;
        } else {
            closeFlood();
            m_runLength = 1;
            m_runFromHost = fromHost;
        }
        if (m_runLength > FloodShown) {
            // A flood: counted, not drawn.
            m_flood.kind = Row::Kind::Fold;
            m_flood.fromHost = fromHost;
            // The gap before the first folded block belongs in front of the fold; later gaps add
            // up to its span. Ten blocks 10 ms apart give four arrows and a fold of six with a gap
            // of 10 ms and a span of 50 ms. The test needs the count from before this block, so
            // the increment comes after it.
            if (m_flood.count == 0)
                m_flood.gapMs = gap;
            else
                m_flood.spanMs += gap;
            ++m_flood.count;
            m_flood.byteCount += entry.bytes.size();
            m_flood.failing = m_flood.failing || entry.failing;
            return;
        }
    } else {
        closeFlood();
        // A verdict or a step boundary breaks the run, so the next block is drawn even if its
        // direction is the same as before.
        m_runLength = 0;
    }

    // A folded block has returned by now, and one after a long gap starts a new run, so the fold
    // before the silence is already pushed.
    if (gap > SilenceMs) {
        Row silence;
        silence.kind = Row::Kind::Silence;
        silence.spanMs = gap;
        push(silence);
    }

    Row row;
    // The silence row tells the time already; -1 keeps it from being shown and spaced a second
    // time.
    row.gapMs = gap > SilenceMs ? -1 : gap;
    row.fromHost = fromHost;
    row.failing = entry.failing;
    switch (entry.kind) {
    case DiagramEntry::Kind::Sent:
    case DiagramEntry::Kind::Received:
        row.kind = Row::Kind::Arrow;
        // Rows are kept until the diagram is drawn, so what each holds is cut here to bound the
        // memory along with the row count.
        row.bytes = entry.bytes.left(4096);
        row.note = entry.note.left(400);
        break;
    case DiagramEntry::Kind::Verdict:
        row.kind = Row::Kind::Verdict;
        row.text = entry.text.left(400);
        break;
    case DiagramEntry::Kind::StepStart:
        row.kind = Row::Kind::BandStart;
        row.text = entry.text.left(200);
        break;
    case DiagramEntry::Kind::StepEnd:
        // Must come before the push of this end row and after closeFlood above, so that a fold
        // that ended the step is among the rows searched.
        if (entry.failing)
            markLastBlockFailing();
        row.kind = Row::Kind::BandEnd;
        row.text = entry.text.left(200);
        row.result = entry.result;
        break;
    }
    push(std::move(row));
}

QByteArray SequenceDiagram::svg(const QString &title) const
{
    // The rows to draw: the head, what was left out, the tail, and a flood
    // still under way.
    std::vector<const Row *> rows;
    // Only pointers are collected; they stay valid because nothing changes the rows during this
    // const call. The two extra places are for the left-out row and the open flood, which is drawn
    // without being closed, so more entries can be added afterwards.
    rows.reserve(m_head.size() + m_tail.size() + 2);
    for (const Row &row : m_head)
        rows.push_back(&row);
    Row leftOut;
    leftOut.kind = Row::Kind::LeftOut;
    leftOut.count = m_rowsLeftOut;
    if (m_rowsLeftOut > 0)
        rows.push_back(&leftOut);
    for (const Row &row : m_tail)
        rows.push_back(&row);
    if (m_flood.count > 0)
        rows.push_back(&m_flood);

    QByteArray body;
    // Kept apart from the body because SVG paints in document order: the bands have to come first
    // to lie behind the arrows, yet a band's height is known only once its last row is placed.
    QByteArray bands;
    double y = 40;
    double bandTop = -1;
    QString bandTitle;
    // Uses the title from the step's start when the end brings none, and adds the result when
    // there is one, as in "Reset — pass". Resetting bandTop to -1 marks that no band is open.
    const auto closeBand = [&](double bottom, const QString &result, const QString &name) {
        const double top = bandTop < 0 ? 34 : bandTop;
        QString label = name.isEmpty() ? bandTitle : name;
        if (!result.isEmpty())
            label += QStringLiteral(" — ") + result;
        bands += "<g class=\"band\" data-result=\"" + Html::escape(result) + "\"><rect x=\"" + num(BandLeft) + "\" y=\""
                 + num(top) + "\" width=\"" + num(Width - BandLeft - 6) + "\" height=\"" + num(std::max(6.0, bottom - top))
                 + "\" fill=\"" + bandFill(result) + "\" stroke=\"#ccc\"/>";
        bands += "<text x=\"" + num(BandLeft + 4) + "\" y=\"" + num(top + 11) + "\" font-size=\"11\" font-weight=\"bold\">"
                 + Html::escape(label) + "</text></g>";
        bandTop = -1;
        bandTitle.clear();
    };

    for (const Row *row : rows) {
        switch (row->kind) {
        case Row::Kind::BandStart:
            // A step that starts while another is open closes the other here, without a result and
            // therefore in grey.
            if (bandTop >= 0)
                closeBand(y, QString(), QString());
            bandTop = y;
            bandTitle = row->text;
            y += 16;
            break;
        case Row::Kind::BandEnd:
            y += 4;
            closeBand(y, row->result, row->text);
            y += 6;
            break;
        case Row::Kind::Arrow: {
            // y is moved to the arrow's own line before drawing and past it afterwards. From y =
            // 40 a first block is drawn at 56 and leaves y at 62; a block 9 ms later then gets 6 +
            // 16 more and is drawn at 84.
            y += gapRoom(row->gapMs) + 16;
            const double from = row->fromHost ? HostX : UnitX;
            const double to = row->fromHost ? UnitX : HostX;
            // Failing wins over the direction here, as it does for the arrowhead below, so the
            // line and its head keep the same colour.
            const char *colour = row->failing ? Palette::Fail : row->fromHost ? Palette::Host : Palette::Unit;
            body += "<g class=\"block\" data-direction=\"" + QByteArray(row->fromHost ? "sent" : "received") + "\""
                    + (row->failing ? " data-failing=\"true\"" : "") + "><title>"
                    + Html::escape((row->fromHost ? QStringLiteral("SD: ") : QStringLiteral("RD: "))
                                   + QString::fromLatin1(hexOf(row->bytes)))
                    + "</title>";
            if (row->gapMs >= 0)
                body += "<text x=\"4\" y=\"" + num(y + 4) + "\" font-size=\"10\" fill=\"#555\">" + Html::escape(gapText(row->gapMs))
                        + "</text>";
            body += "<line x1=\"" + num(from) + "\" y1=\"" + num(y) + "\" x2=\"" + num(to) + "\" y2=\"" + num(y)
                    + "\" stroke=\"" + colour + "\" stroke-width=\"" + (row->failing ? "2.5" : "1.3") + "\" marker-end=\"url(#"
                    + (row->failing ? "headFail" : row->fromHost ? "headHost" : "headUnit") + ")\"/>";
            const QByteArray label = ReadableBytes(row->bytes, MaxLabelBytes);
            body += "<text class=\"mono\" x=\"" + num((HostX + UnitX) / 2) + "\" y=\"" + num(y - 4)
                    + "\" font-size=\"11\" text-anchor=\"middle\" fill=\"" + colour + "\">" + Html::escape(label) + "</text>";
            if (row->failing)
                body += "<text x=\"" + num(UnitX + 8) + "\" y=\"" + num(y + 4) + "\" font-size=\"11\" font-weight=\"bold\" fill=\""
                        + Palette::Fail + "\">✕ failed here</text>";
            if (!row->note.isEmpty()) {
                // The note takes a line of its own under the arrow, and moving y for it pushes the
                // following rows down.
                y += 13;
                body += "<text x=\"" + num((HostX + UnitX) / 2) + "\" y=\"" + num(y) + "\" font-size=\"10\" text-anchor=\"middle\" fill=\"#444\">"
                        + Html::escape(row->note) + "</text>";
            }
            body += "</g>";
            y += 6;
            break;
        }
        case Row::Kind::Verdict:
            y += gapRoom(row->gapMs) + 16;
            body += "<g class=\"verdict\"" + QByteArray(row->failing ? " data-failing=\"true\"" : "") + ">";
            if (row->gapMs >= 0)
                body += "<text x=\"4\" y=\"" + num(y) + "\" font-size=\"10\" fill=\"#555\">" + Html::escape(gapText(row->gapMs)) + "</text>";
            body += "<text x=\"" + num((HostX + UnitX) / 2) + "\" y=\"" + num(y) + "\" font-size=\"11\" font-style=\"italic\" text-anchor=\"middle\" fill=\""
                    + (row->failing ? Palette::Fail : Palette::Ink) + "\">" + (row->failing ? "✕ " : "— ")
                    + Html::escape(row->text) + "</text></g>";
            y += 6;
            break;
        case Row::Kind::Fold:
            // The box reaches from y - 12 to y + 6, so the two extra units over an arrow's step
            // and the 8 after it keep it clear of its neighbours.
            y += gapRoom(row->gapMs) + 18;
            body += "<g class=\"fold\" data-blocks=\"" + QByteArray::number(row->count) + "\"><rect x=\""
                    + num(std::min(HostX, UnitX) + 20) + "\" y=\"" + num(y - 12) + "\" width=\"" + num(UnitX - HostX - 40)
                    + "\" height=\"18\" fill=\"#f4f4f4\" stroke=\"#bbb\" stroke-dasharray=\"4 3\"/>";
            body += "<text x=\"" + num((HostX + UnitX) / 2) + "\" y=\"" + num(y + 1) + "\" font-size=\"11\" text-anchor=\"middle\">"
                    + Html::escape(QStringLiteral("%1 %2 more blocks from the %3 (%4 bytes in %5)")
                                       .arg(row->fromHost ? QStringLiteral("→") : QStringLiteral("←"))
                                       .arg(row->count)
                                       .arg(row->fromHost ? QStringLiteral("host") : QStringLiteral("unit"))
                                       .arg(row->byteCount)
                                       .arg(Html::duration(row->spanMs)))
                    + "</text></g>";
            y += 8;
            break;
        case Row::Kind::Silence:
            y += 18;
            body += "<g class=\"silence\"><path d=\"M " + num(HostX - 30) + ' ' + num(y - 6) + " l 10 6 l 10 -6 l 10 6 M "
                    + num(UnitX - 30) + ' ' + num(y - 6) + " l 10 6 l 10 -6 l 10 6\" fill=\"none\" stroke=\"#888\"/>";
            body += "<text x=\"" + num((HostX + UnitX) / 2) + "\" y=\"" + num(y) + "\" font-size=\"11\" text-anchor=\"middle\" fill=\"#555\">"
                    + Html::escape(QStringLiteral("quiet for %1").arg(Html::duration(row->spanMs))) + "</text></g>";
            y += 8;
            break;
        case Row::Kind::LeftOut:
            y += 22;
            body += "<g class=\"left-out\"><text x=\"" + num((HostX + UnitX) / 2) + "\" y=\"" + num(y)
                    + "\" font-size=\"12\" font-weight=\"bold\" text-anchor=\"middle\">"
                    + Html::escape(QStringLiteral("⋯ %1 rows left out here ⋯").arg(row->count)) + "</text></g>";
            y += 10;
            break;
        }
    }
    // The entries ended inside a step: its band is closed at the last row, with no result.
    if (bandTop >= 0)
        closeBand(y + 4, QString(), QString());
    y += 16;

    // The opening tag needs the full height, so it is written only after all rows have been
    // placed.
    QByteArray svg = "<svg class=\"sequence\" role=\"img\" width=\"" + num(Width) + "\" height=\"" + num(y) + "\" viewBox=\"0 0 "
                     + num(Width) + ' ' + num(y) + "\"><title>" + Html::escape(title) + "</title>";
    svg += "<defs>";
    // The ids are those the arrows name in marker-end, so both must change together. refX is the
    // tip of the triangle, which puts the tip on the line's end, exactly at the lane.
    const auto head = [](const char *id, const char *colour) {
        return QByteArray("<marker id=\"") + id + "\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"9\" markerUnits=\"userSpaceOnUse\" "
               "markerHeight=\"9\" orient=\"auto-start-reverse\"><path d=\"M 0 0 L 10 5 L 0 10 z\" fill=\"" + colour + "\"/></marker>";
    };
    svg += head("headHost", Palette::Host) + head("headUnit", Palette::Unit) + head("headFail", Palette::Fail);
    svg += "</defs>";
    svg += bands;
    // The lanes go between the bands and the body, which leaves them visible over the fills and
    // under arrows and labels.
    for (const double x : {HostX, UnitX})
        svg += "<line x1=\"" + num(x) + "\" y1=\"26\" x2=\"" + num(x) + "\" y2=\"" + num(y - 6) + "\" stroke=\"#999\" stroke-dasharray=\"2 3\"/>";
    svg += "<text x=\"" + num(HostX) + "\" y=\"18\" font-size=\"13\" font-weight=\"bold\" text-anchor=\"middle\">Host (cardtool)</text>";
    svg += "<text x=\"" + num(UnitX) + "\" y=\"18\" font-size=\"13\" font-weight=\"bold\" text-anchor=\"middle\">Unit</text>";
    svg += body;
    svg += "</svg>";
    return svg;
}
