#pragma once

// A screen reader on the accessibility bus (AT-SPI), as far as the bench needs
// one: it asks for the events a reader listens to (text inserted and deleted,
// states, names, values), so that the application sends them, and it reads
// the window over the bus one question at a time, as a reader does when the
// user moves about: role, state and name of each node, and the end of the
// text of each text node. Each answer is timed from the call to the reply, so
// that whatever keeps the application's thread busy counts. On request it
// presses a menu item through the bus (the Action interface), timed the same.
//
// Only where there is an accessibility bus: under X with a session bus, e.g.
//   xvfb-run -a dbus-run-session -- env QT_QPA_PLATFORM=xcb bench_flood

#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

class AtSpiReader {
public:
    struct Sample {
        qint64 askedNs; // on the monotonic clock
        qint64 latencyNs;
    };

    AtSpiReader() = default;
    ~AtSpiReader();
    AtSpiReader(const AtSpiReader &) = delete;
    AtSpiReader &operator=(const AtSpiReader &) = delete;

    // In a thread of its own (the application's thread answers): finds this
    // process on the accessibility bus, learns the window's tree, and then
    // asks until stop(). The event loop must run meanwhile.
    void start();
    // Its last question waits for the application's thread: call it while
    // the event loop still runs, or pump the events with `pump` meanwhile.
    template <typename Pump>
    void stop(Pump pump)
    {
        m_running = false;
        while (m_thread.joinable() && !m_finished)
            pump();
        stop();
    }
    void stop();
    enum class State { Connecting, Reading, Failed };
    State state() const { return m_state; }
    // Why there is no reading: no bus, or no application on it.
    QString failure() const;
    // Nodes found, and how many of them have text (once reading).
    int nodeCount() const { return int(m_nodes.size()); }
    int textNodeCount() const;

    // The menu item (or other node) whose name is `name` is pressed at the
    // reader's next turn; pressLatencyMs() then gives the time from this
    // request until the press was answered (-1 until then).
    bool hasNode(const QString &name) const;
    void requestPress(const QString &name);
    double pressLatencyMs() const { return m_pressLatencyMs; }

    // Taken after stop().
    QList<Sample> samples() const;

private:
    struct Node {
        QString service;
        QString path;
        QString name;
        bool text = false;
        bool action = false;
    };
    bool connect(QString *why);
    void run();
    void learn(const QString &service, const QString &path, int depth);

    QString m_connectionName;
    QList<Node> m_nodes;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    std::atomic<State> m_state{State::Connecting};
    QString m_failure;
    std::thread m_thread;
    mutable std::mutex m_lock;
    QList<Sample> m_samples;
    QString m_pressName;
    std::atomic<qint64> m_pressRequestedNs{0};
    std::atomic<double> m_pressLatencyMs{-1};
};
