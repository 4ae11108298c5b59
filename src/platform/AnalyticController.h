// The game's one door to the analytics services.
//
// Static operations that build the fixed event texts and hand them to the
// services' stand-in (AnalyticsSink). This file holds the error report that
// every subsystem uses; the rest of the event catalogue joins it with the
// screens that send those events.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AnalyticController {
public:
    // Reports an error. With useCrash false: a critical error event carrying
    // `message`, and a crash-reporter log of a new error with `message`.
    // With useCrash true: the crash reporter logs `error` and a critical
    // error event carries `error`'s full text (the message when none given).
    // The signed-in user id, when set, goes to the crash reporter first.
    static void SendError(std::string_view message, std::optional<std::string> error = std::nullopt,
                          bool useCrash = false);

    // The signed-in user id that error reports carry (empty: none).
    static void SetUserId(std::string userId);
};

}  // namespace platform
