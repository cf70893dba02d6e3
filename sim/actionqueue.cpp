/*
 * Passes actions to one owner thread and holds each caller until its action has run. The shared
 * members change only under the mutex, while the actions run outside it. close() belongs after the
 * owner has ended.
 */
#include "sim/actionqueue.h"

#include <future>
#include <memory>

std::thread ActionQueue::startOwner(std::function<void()> body)
{
    // Under the lock, so that a caller in the meantime queues its action
    // rather than run it beside the new thread.
    std::lock_guard<std::mutex> lock(mutex);
    accepting = true;
    std::thread thread(std::move(body));
    owner = thread.get_id();
    return thread;
}

void ActionQueue::close()
{
    std::deque<std::function<void()>> late;
    {
        std::lock_guard<std::mutex> lock(mutex);
        accepting = false;
        owner = std::thread::id();
        // Taken in the same locked step that clears accepting, so no action can be queued after
        // this last sweep.
        late.swap(pending);
    }
    for (const std::function<void()> &action : late)
        action();
}

void ActionQueue::runAndWait(const std::function<void()> &action, const std::function<void()> &wake)
{
    // Shared, because std::function needs a copyable callable and a promise cannot be copied.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (accepting && std::this_thread::get_id() != owner) {
            pending.push_back([action, done] {
                action();
                done->set_value();
            });
            queued = true;
        }
    }
    if (!queued) {
        action();
        return;
    }
    wake();
    finished.wait();
}

void ActionQueue::runPending()
{
    // Swapped out first, so an action may itself call runAndWait without meeting a held mutex.
    std::deque<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now.swap(pending);
    }
    for (const std::function<void()> &action : now)
        action();
}
