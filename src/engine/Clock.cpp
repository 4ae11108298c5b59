/*
 * Holds one process-wide wall clock behind a mutex and forwards time reads and frame notices to
 * it.
 */
#include "engine/Clock.h"

#include <mutex>

#include "engine/SystemWallClock.h"

namespace engine {
namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>();
};

Installed& TheClock() {
    static Installed installed;
    return installed;
}

// Hands out a shared owner, so the clock outlives the caller's use of it, which happens after the
// lock is released, even when SetWallClock replaces it meanwhile.
std::shared_ptr<WallClock> Current() {
    Installed& i = TheClock();
    std::lock_guard lock(i.mutex);
    return i.clock;
}

}  // namespace

std::int64_t Clock::UtcNowMilliseconds() { return Current()->NowMilliseconds(); }

std::int64_t Clock::UtcNowSeconds() {
    const std::int64_t ms = UtcNowMilliseconds();
    // Plain division rounds toward zero, so -1 ms would give second 0; this gives -((1 + 999) /
    // 1000) = -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);  // floor, also before 1970
}

void Clock::SetWallClock(std::shared_ptr<WallClock> clock) {
    Installed& i = TheClock();
    std::lock_guard lock(i.mutex);
    i.clock = clock ? std::move(clock) : std::make_shared<SystemWallClock>();
}

void Clock::OnFrame(double deltaSeconds) { Current()->OnFrame(deltaSeconds); }

}  // namespace engine
