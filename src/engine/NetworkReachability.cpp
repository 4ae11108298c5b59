/*
 * Answers from an installed probe if there is one, else from a stored switch. Both sit in one
 * process-wide State behind a mutex.
 */
#include "engine/NetworkReachability.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Log.h"

namespace engine {
namespace {

struct State {
    std::mutex mutex;
    bool reachable = true;
    std::shared_ptr<const NetworkReachability::Probe> probe;
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

bool NetworkReachability::IsReachable() {
    std::shared_ptr<const Probe> probe;
    {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        if (!s.probe) return s.reachable;
        // The shared copy lets the probe run without the lock, so it may call SetProbe itself and
        // stays alive until it returns.
        probe = s.probe;
    }
    try {
        return (*probe)();
    } catch (const std::exception& e) {
        Log::Error(std::string("NetworkReachability: the probe failed: ") + e.what() + "; answering unreachable");
        return false;
    }
}

void NetworkReachability::SetReachable(bool reachable) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.reachable = reachable;
}

void NetworkReachability::SetProbe(Probe probe) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // An empty function is stored as null, because that is what IsReachable tests for.
    s.probe = probe ? std::make_shared<const Probe>(std::move(probe)) : nullptr;
}

void NetworkReachability::Reset() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.probe.reset();
    s.reachable = true;
}

}  // namespace engine
