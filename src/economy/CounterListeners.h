// AddCounterListener: lets several views listen to one countdown.
//
// A countdown (core::TimeCounter) publishes its remaining seconds through a
// single callback, Result. The energy countdown alone has three listeners
// (the HUD, the inventory window, the no-energy dialog), so each listener is
// chained onto Result: every call reaches the earlier listeners first, then
// the new one, in the order they were added. Listeners stay for the life of
// the countdown (the windows that add them live for the whole run); there is
// no removal. Main thread.
#pragma once

#include <functional>
#include <utility>

#include "core/TimeCounter.h"

namespace economy {

inline void AddCounterListener(core::TimeCounter& counter, std::function<void(float)> listener) {
    if (!listener) return;
    if (!counter.Result) {
        counter.Result = std::move(listener);
        return;
    }
    counter.Result = [earlier = std::move(counter.Result), added = std::move(listener)](float seconds) {
        earlier(seconds);
        added(seconds);
    };
}

}  // namespace economy
