// NetworkReachability: whether the device can reach a network.
//
// Start-up waits for it, and the connectivity watch shows the no-internet
// message from it. The answer comes from a probe: by default a switch that
// starts "reachable" and that tests and the headless driver flip with
// SetReachable(); a real probe (the platform's connectivity check) is
// installed with SetProbe(). Thread-safe; the probe is called on the
// thread that asks and must be quick.
#pragma once

#include <functional>

namespace engine {

class NetworkReachability {
public:
    using Probe = std::function<bool()>;

    [[nodiscard]] static bool IsReachable();
    // Sets the switch of the default probe (no effect on the answer while
    // another probe is installed).
    static void SetReachable(bool reachable);
    // Installs a probe (an empty one: back to the switch).
    static void SetProbe(Probe probe);
    // Back to the switch, switched to reachable.
    static void Reset();
};

}  // namespace engine
