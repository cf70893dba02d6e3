#pragma once

// A descriptor that other threads make readable to wake the unit's thread out
// of its poll: for control actions, card changes and stop.

class WakeSignal {
public:
    WakeSignal() = default;
    ~WakeSignal();

    WakeSignal(const WakeSignal &) = delete;
    WakeSignal &operator=(const WakeSignal &) = delete;

    bool open();
    void close();
    int fd() const { return wakeFd; }

    // Any thread: the next poll on fd() returns.
    void wake();
    // The woken thread: fd() is quiet again.
    void drain();

private:
    int wakeFd = -1;
};
