#pragma once

// Actions that other threads hand to one thread (the unit's line thread) and
// wait for, so that they never touch that thread's members at the same time.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ActionQueue {
public:
    // Starts the thread that runs the actions from now on.
    std::thread startOwner(std::function<void()> body);
    // The owner has ended: actions that came too late for it run now, on the
    // caller's thread, so that no one waits for ever.
    void close();

    // Runs the action on the owner and waits for it, after wake() has told the
    // owner to look; directly when no owner runs or when it is the caller.
    void runAndWait(const std::function<void()> &action, const std::function<void()> &wake);
    // The owner: runs what waits.
    void runPending();

private:
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool accepting = false;
    std::thread::id owner;
};
