// RequestBackoff: when the next request to a service may go out after the
// service refused or did not answer the last one.
//
// After each failure the wait grows from 1 s, doubling, up to 30 s, drawn
// at random from the upper half of the step so that many clients that lost
// the service together do not come back in one burst; a success clears it.
// Times are on the device clock (engine::Clock), which runs with the frames
// under the headless driver. Used by AuthService (sign-in, the kept sign-in,
// token renewal) and FireBaseController (opening the connection). Main
// thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "cloud/client/Backoff.h"

namespace online {

class RequestBackoff {
public:
    static constexpr std::chrono::milliseconds kInitial{1000};
    static constexpr std::chrono::milliseconds kMaximum{30000};

    RequestBackoff();

    // A request may be sent now.
    [[nodiscard]] bool Ready() const;
    // The last request was refused or not answered: the next waits.
    void Failed();
    // The service answered: no wait.
    void Succeeded();
    // Milliseconds until Ready (0 when ready).
    [[nodiscard]] std::int64_t WaitMilliseconds() const;

private:
    cloud::client::Backoff _backoff;
    std::int64_t _readyAtMs = 0;
};

}  // namespace online
