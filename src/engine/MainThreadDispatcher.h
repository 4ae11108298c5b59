// MainThreadDispatcher: hands work from other threads to the main thread.
//
// Worker threads (network completions, file reads) Post() a function; the
// engine runs everything posted at the dispatch step of the next frame, in
// posting order, on the main thread. Work posted while the step runs waits
// for the following frame. A function that throws is logged and the rest
// runs. Post is thread-safe and never blocks on the main thread's work.
// Process-wide, so a worker can post without holding the Engine; work left
// when an Engine ends is dropped (Clear).
#pragma once

#include <cstddef>
#include <functional>

namespace engine {

class MainThreadDispatcher {
public:
    static void Post(std::function<void()> work);
    // Main thread: runs what was posted before this call; answers how many.
    static std::size_t RunPending();
    [[nodiscard]] static std::size_t PendingCount();
    // Drops everything not yet run.
    static void Clear();
};

}  // namespace engine
