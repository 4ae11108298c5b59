// FireBaseController: start-up tasks and the server clock (see the header).
#include "online/FireBaseController.h"

#include "engine/Clock.h"

namespace online {

double FireBaseController::GetSetverTimer() const {
    return _serverClock.SecondsOfDay(engine::Clock::UtcNowMilliseconds());
}

FireBaseController::ServerDate FireBaseController::GetServerDate() const {
    return _serverClock.Now(engine::Clock::UtcNowMilliseconds());
}

bool FireBaseController::IsLoadServerTime() const { return _serverClock.IsLoaded(); }

void FireBaseController::SetServerTimeForTests(ServerDate serverDate) {
    _serverClock.Set(serverDate, engine::Clock::UtcNowMilliseconds());
    _LoadServerTimeStatus = core::TaskStatus::Complete;
}

}  // namespace online
