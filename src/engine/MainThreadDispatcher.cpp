/*
 * Keeps posted functions in one locked queue. Post appends to it, and RunPending takes the whole
 * queue at once and runs it in order, logging what throws.
 */
#include "engine/MainThreadDispatcher.h"

#include <exception>
#include <mutex>
#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> work;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

}  // namespace

void MainThreadDispatcher::Post(std::function<void()> work) {
    if (!work) return;
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.work.push_back(std::move(work));
}

std::size_t MainThreadDispatcher::RunPending() {
    std::vector<std::function<void()>> batch;
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        // Emptying the queue before running lets work call Post without deadlock and leaves the
        // new entry for the next call.
        batch.swap(q.work);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("MainThreadDispatcher: posted work failed: ") + e.what());
        } catch (...) {
            Log::Error("MainThreadDispatcher: posted work failed: unknown exception");
        }
    }
    return batch.size();
}

std::size_t MainThreadDispatcher::PendingCount() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.work.size();
}

void MainThreadDispatcher::Clear() {
    // Declared outside the locked block so the functions, and what they captured, are destroyed
    // after the lock is released; a destructor may then Post.
    std::vector<std::function<void()>> dropped;
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        dropped.swap(q.work);
    }
}

}  // namespace engine
