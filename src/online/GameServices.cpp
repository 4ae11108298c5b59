// UnavailableGameServices: authentication is never possible here.
#include "online/GameServices.h"

#include "engine/MainThreadDispatcher.h"

namespace online {

void UnavailableGameServices::Authenticate(std::function<void(const Answer&)> done) {
    engine::MainThreadDispatcher::Post(
        [done = std::move(done)] { done({false, "game services are not available on this platform", {}}); });
}

}  // namespace online
