#pragma once

// Turns SIGINT (Ctrl+C) and SIGTERM (a CI job cancelled) into a Qt signal on
// the thread that created the watcher, through a self-pipe: the handler only
// writes a byte. A second signal of the same kind ends the process at once.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override; // the handlers go back to the defaults

    // The first signal that came, or 0.
    int signalNumber() const { return m_signal; }

signals:
    void interrupted(int signalNumber);

private:
    void readPipe();

    int m_signal = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
