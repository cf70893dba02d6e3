#pragma once

// How long a busy window keeps its operator and a screen reader waiting.
//
// A thread of the probe's own asks, at a steady pace, the two things a user
// asks of the window: a key press posted to a widget (input), and the
// questions a screen reader puts to the accessibility tree (the window's
// children with their role, name and state, and the text at the caret of
// each text widget). Each is timed from when it was posted until the GUI
// thread had answered it, so the time spent waiting for the event loop
// counts. Like a screen reader, the thread asks again only once the last
// question of that kind was answered.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

class QWidget;

class ResponseProbe : public QObject {
public:
    enum class Kind { Input, Accessibility };
    struct Sample {
        Kind kind;
        qint64 postedNs; // on the monotonic clock
        qint64 latencyNs;
    };

    // window: the tree a screen reader walks; keyTarget: the widget that the
    // key presses go to (a harmless key, Shift alone).
    ResponseProbe(QWidget *window, QWidget *keyTarget, int intervalMs = 100);
    ~ResponseProbe() override;

    void start();
    void stop();
    // Read from the GUI thread (where they are made) after stop().
    const QList<Sample> &samples() const { return m_samples; }

    // Median, 95th percentile and maximum of one kind posted in [fromNs, toNs).
    struct Figures {
        int count = 0;
        double medianMs = 0;
        double p95Ms = 0;
        double maxMs = 0;
    };
    Figures figures(Kind kind, qint64 fromNs, qint64 toNs) const;
    // The same of any timed samples (askedNs, latencyNs).
    template <typename Samples>
    static Figures figuresOf(const Samples &samples, qint64 fromNs, qint64 toNs)
    {
        QList<double> ms;
        for (const auto &sample : samples)
            if (sample.askedNs >= fromNs && sample.askedNs < toNs)
                ms.append(double(sample.latencyNs) / 1e6);
        return figuresOfMs(ms);
    }
    static Figures figuresOfMs(QList<double> ms);
    static QString formatted(const Figures &figures);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askAccessibility();
    void run();

    QWidget *m_window;
    QWidget *m_keyTarget;
    int m_intervalMs;
    QList<Sample> m_samples;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_inputOutstanding{false};
    std::atomic<bool> m_accessibilityOutstanding{false};
    std::thread m_thread;
    // Keeps the compiler from dropping the answers read from the tree.
    qint64 m_readTotal = 0;
};
