// TimerManager: the per-frame driver of every countdown of the game (energy,
// extra try, the star multiplier, the offer sales, the missions' rests).
//
// Owns nothing but the list of subscribed countdowns, in subscription order,
// and the snapshot that the frame tick walks. Every change of the list
// rebuilds the snapshot, and rebuilding reloads every countdown from its
// saved deadline on the server clock, so the remaining times shown jump to
// the truth whenever any countdown starts or stops.
//
// Called by TimerController (energy, extra try), the missions and the offers
// (Subscribe/UnSubscribe), the inventory and missions windows (ForceReload)
// and the game controller on resume (Pause). The engine calls Update once a
// frame.
//
// Countdowns are not owned: their owners unsubscribe them before they are
// destroyed. A countdown that unsubscribes during the tick replaces the
// snapshot; the pass goes on by index over the new one (so the countdown
// that moved into the freed place waits for the next frame).
//
// Time: each tick covers the time the server clock moved since the previous
// tick (or since the last reload), TickSeconds(); the countdowns subtract
// that, not the frame's length, so a frame cut short by the engine (a stall,
// the app in the background) still counts the real time that passed, and a
// reload makes the next tick start from the reloaded values.
//
// Does not know what a countdown does when it ends. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Singleton.h"
#include "core/TimeCounter.h"

namespace economy {

class TimerManager : public core::Singleton<TimerManager> {
public:
    // Adds `counter` when absent; rebuilds the snapshot either way.
    void Subscribe(core::TimeCounter& counter);
    // Removes `counter` when present; rebuilds the snapshot either way.
    void UnSubscribe(core::TimeCounter& counter);
    [[nodiscard]] bool HasSubscribe(const core::TimeCounter& counter) const;
    // Rebuilds the snapshot (which reloads every countdown).
    void ReloadAll();
    // Reloads every countdown of the snapshot.
    void ForceReload();
    // The app came back from the background: when the server clock is known,
    // ForceReload. A failure is reported to analytics as
    // "OnApplicationPause TimeManager Pause" and swallowed.
    void Pause();

    // The snapshot the next tick walks, in subscription order.
    [[nodiscard]] const std::vector<core::TimeCounter*>& Counters() const { return _missions; }
    // A rebuild or reload is running; ticks are skipped meanwhile.
    [[nodiscard]] bool IsReloading() const { return Reload; }

    // One tick: UpdateTime on every countdown of the snapshot.
    void Tick();
    // Seconds of server time the current (or last) tick covers; never negative.
    [[nodiscard]] float TickSeconds() const { return _tickSeconds; }

protected:
    void Update(float deltaTime) override;

private:
    void RebuildSnapshot();
    void ReloadEach(const std::vector<core::TimeCounter*>& counters);

    std::vector<core::TimeCounter*> _addMission;  // subscribed, in order
    std::vector<core::TimeCounter*> _missions;    // snapshot of _addMission
    bool Reload = false;
    // Server clock (milliseconds) at the last tick or reload; -1 before.
    std::int64_t _lastTickMs = -1;
    float _tickSeconds = 0.0f;
    void MarkTickTime();
};

}  // namespace economy
