/*
 * Times how fast the GUI thread gets round to posted events. A second thread posts stamped events,
 * a key press to the target widget and a tree question to the probe itself; the event filter and
 * the event handler turn each stamp into a latency sample. The two threads share only atomic
 * flags, while the sample list has no lock and is touched on the GUI thread alone. Sampling runs
 * between start() and stop(), and the figures are worked out from the list afterwards.
 */
#include "bench/responseprobe.h"

#include "bench/processstats.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace {

// A registered type is unique in the process, so event() can cast on the type alone.
const QEvent::Type AskTreeType = QEvent::Type(QEvent::registerEventType());

// A question to the tree, stamped when it was posted.
class AskTreeEvent : public QEvent {
public:
    explicit AskTreeEvent(qint64 postedNs) : QEvent(AskTreeType), postedNs(postedNs) {}
    const qint64 postedNs;
};

// A key press, stamped when it was posted.
class StampedKeyEvent : public QKeyEvent {
public:
    explicit StampedKeyEvent(qint64 postedNs)
        : QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier), postedNs(postedNs)
    {
    }
    const qint64 postedNs;
};

// What a screen reader reads of one node and its children.
qint64 readTree(QAccessibleInterface *node, int depth)
{
    // The root is depth 0, so at most 17 levels are read; the limit also ends a tree that loops
    // back on itself.
    if (!node || !node->isValid() || depth > 16)
        return 0;
    qint64 read = int(node->role()) + node->text(QAccessible::Name).size() + qint64(node->state().focused);
    if (QAccessibleTextInterface *text = node->textInterface()) {
        // The line at the caret, as a reader says it; never the whole text.
        const int count = text->characterCount();
        const int caret = text->cursorPosition();
        int start = 0;
        int end = 0;
        // The clamp keeps the offset on a character: with 5 characters and the caret at the end
        // (5) it asks at 4, and an empty text asks at 0.
        read += count + text->textAtOffset(qBound(0, caret, qMax(0, count - 1)), QAccessible::LineBoundary, &start, &end).size();
    } else {
        read += node->text(QAccessible::Value).size();
    }
    const int children = node->childCount();
    for (int i = 0; i < children; ++i)
        read += readTree(node->child(i), depth + 1);
    return read;
}

} // namespace

ResponseProbe::ResponseProbe(QWidget *window, QWidget *keyTarget, int intervalMs)
    : m_window(window), m_keyTarget(keyTarget), m_intervalMs(qMax(10, intervalMs))
{
    m_keyTarget->installEventFilter(this);
    // A key event names its keyboard; one made first in the probe's thread
    // would belong to that thread.
    QInputDevice::primaryKeyboard();
}

ResponseProbe::~ResponseProbe()
{
    // Destroying a std::thread that is still joinable ends the program, and the thread uses this
    // object.
    stop();
}

void ResponseProbe::start()
{
    // A second start() does nothing; assigning over a running std::thread would end the program.
    if (m_running.exchange(true))
        return;
    m_thread = std::thread([this] { run(); });
}

void ResponseProbe::stop()
{
    // The flag must fall before the join, or run() never leaves its loop. It is tested once per
    // round, so the join can block for about one interval.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    // Questions still queued are answered (and dropped) while the loop runs on.
    m_inputOutstanding = false;
    m_accessibilityOutstanding = false;
}

void ResponseProbe::run()
{
    // Input and tree questions alternate, half an interval apart.
    const auto half = std::chrono::milliseconds(m_intervalMs / 2);
    while (m_running) {
        // exchange() returns the old value, so a turn is skipped while the last question waits. A
        // freeze of one second therefore gives one long sample, not ten queued ones.
        if (!m_inputOutstanding.exchange(true))
            QCoreApplication::postEvent(m_keyTarget, new StampedKeyEvent(ProcessStats::monotonicNs()));
        std::this_thread::sleep_for(half);
        if (!m_accessibilityOutstanding.exchange(true))
            QCoreApplication::postEvent(this, new AskTreeEvent(ProcessStats::monotonicNs()));
        std::this_thread::sleep_for(half);
    }
}

bool ResponseProbe::event(QEvent *event)
{
    if (event->type() != AskTreeType)
        return QObject::event(event);
    const qint64 postedNs = static_cast<AskTreeEvent *>(event)->postedNs;
    m_readTotal += readTree(QAccessible::queryAccessibleInterface(m_window), 0);
    // The clock is read after the walk, so the latency holds both the wait in the queue and the
    // reading of the tree. Answers that come after stop() are not recorded.
    if (m_running)
        m_samples.append({Kind::Accessibility, postedNs, ProcessStats::monotonicNs() - postedNs});
    m_accessibilityOutstanding = false;
    return true;
}

bool ResponseProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keyTarget && event->type() == QEvent::KeyPress) {
        // The cast tells the probe's own presses from real ones, which are not timed. The time
        // ends on arrival, before the widget handles the key.
        if (auto *key = dynamic_cast<StampedKeyEvent *>(event)) {
            if (m_running)
                m_samples.append({Kind::Input, key->postedNs, ProcessStats::monotonicNs() - key->postedNs});
            m_inputOutstanding = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

ResponseProbe::Figures ResponseProbe::figures(Kind kind, qint64 fromNs, qint64 toNs) const
{
    QList<double> ms;
    for (const Sample &sample : m_samples)
        if (sample.kind == kind && sample.postedNs >= fromNs && sample.postedNs < toNs)
            ms.append(double(sample.latencyNs) / 1e6);
    return figuresOfMs(ms);
}

ResponseProbe::Figures ResponseProbe::figuresOfMs(QList<double> ms)
{
    Figures out;
    out.count = int(ms.size());
    if (ms.isEmpty())
        return out;
    std::sort(ms.begin(), ms.end());
    // An even count takes the upper of the two middle values: 1, 2, 3, 4 gives 3.
    out.medianMs = ms.at(ms.size() / 2);
    // The index is cut down to a whole number: 30 samples give 28, and 10 give 9, which is the
    // largest.
    out.p95Ms = ms.at(qMin(ms.size() - 1, qsizetype(double(ms.size()) * 0.95)));
    out.maxMs = ms.last();
    return out;
}

QString ResponseProbe::formatted(const Figures &f)
{
    if (f.count == 0)
        return QStringLiteral("no answers");
    return QStringLiteral("median %1 ms, p95 %2 ms, max %3 ms (%4 answers)")
        .arg(f.medianMs, 0, 'f', 1)
        .arg(f.p95Ms, 0, 'f', 1)
        .arg(f.maxMs, 0, 'f', 1)
        .arg(f.count);
}
