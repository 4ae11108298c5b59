// TimerManager: subscription list, snapshot rebuilds and the frame tick.
#include "economy/TimerManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "economy/ServerTime.h"
#include "engine/Log.h"
#include "platform/AnalyticController.h"

namespace economy {

namespace {

// Raises the reload flag for a scope and puts back what it was, also when a
// countdown's Reload throws (a flag left set would stop every tick).
class ReloadScope {
public:
    explicit ReloadScope(bool& flag) : _flag(flag), _previous(flag) { _flag = true; }
    ~ReloadScope() { _flag = _previous; }
    ReloadScope(const ReloadScope&) = delete;
    ReloadScope& operator=(const ReloadScope&) = delete;

private:
    bool& _flag;
    bool _previous;
};

}  // namespace

void TimerManager::Subscribe(core::TimeCounter& counter) {
    if (!HasSubscribe(counter)) _addMission.push_back(&counter);
    RebuildSnapshot();
}

void TimerManager::UnSubscribe(core::TimeCounter& counter) {
    std::erase(_addMission, &counter);
    RebuildSnapshot();
}

bool TimerManager::HasSubscribe(const core::TimeCounter& counter) const {
    return std::find(_addMission.begin(), _addMission.end(), &counter) != _addMission.end();
}

void TimerManager::ReloadAll() { RebuildSnapshot(); }

void TimerManager::MarkTickTime() { _lastTickMs = ServerTime::NowMilliseconds(); }

void TimerManager::ForceReload() {
    MarkTickTime();
    ReloadScope scope(Reload);
    // A copy: a countdown's Reload must not pull the list from under the walk.
    ReloadEach(std::vector<core::TimeCounter*>(_missions));
}

void TimerManager::Pause() {
    try {
        if (ServerTime::IsKnown()) ForceReload();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("TimerManager Pause: reloading the countdowns failed: ") + e.what());
        platform::AnalyticController::SendError("OnApplicationPause TimeManager Pause");
    }
}

void TimerManager::Tick() {
    if (Reload) return;
    const std::int64_t now = ServerTime::NowMilliseconds();
    _tickSeconds = _lastTickMs < 0 ? 0.0f : static_cast<float>(std::max<std::int64_t>(now - _lastTickMs, 0)) / 1000.0f;
    _lastTickMs = now;
    // By index over whatever the snapshot is at each step: a countdown that
    // ends during its tick unsubscribes and so replaces the snapshot.
    for (std::size_t i = 0; i < _missions.size(); ++i) _missions[i]->UpdateTime();
}

void TimerManager::Update(float deltaTime) {
    (void)deltaTime;  // each countdown reads the frame's duration itself
    Tick();
}

void TimerManager::RebuildSnapshot() {
    MarkTickTime();
    ReloadScope scope(Reload);
    _missions = _addMission;
    ReloadEach(std::vector<core::TimeCounter*>(_missions));
}

void TimerManager::ReloadEach(const std::vector<core::TimeCounter*>& counters) {
    for (core::TimeCounter* counter : counters) counter->Reload();
}

}  // namespace economy
