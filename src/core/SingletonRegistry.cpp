/*
 * Keeps one process-wide list of reset functions, each held once, and runs them in the order they
 * were first registered.
 */
#include "core/SingletonRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace core {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<SingletonRegistry::ResetFunction> resets;
};

Registry& TheRegistry() {
    // Built on the first call, so it is ready even for registrations made during static
    // initialisation.
    static Registry registry;
    return registry;
}

}  // namespace

void SingletonRegistry::Register(ResetFunction reset) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.resets.begin(), r.resets.end(), reset) == r.resets.end()) r.resets.push_back(reset);
}

void SingletonRegistry::ResetForTests() {
    std::vector<ResetFunction> resets;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        // The resets run on a copy, outside the lock, because a reset that called Register would
        // otherwise block on this mutex.
        resets = r.resets;
    }
    for (ResetFunction reset : resets) reset();
}

}  // namespace core
