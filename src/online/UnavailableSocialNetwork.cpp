// UnavailableSocialNetwork: every request fails (see the header).
#include "online/UnavailableSocialNetwork.h"

#include "engine/MainThreadDispatcher.h"

namespace online {

// Answers requests that carry a callback with a fixed failure, moving the callback into a task
// posted to the main thread; the permissions and the picture path are ignored and no state is
// kept.
void UnavailableSocialNetwork::Init(std::function<void(bool)> done) {
    engine::MainThreadDispatcher::Post([done = std::move(done)] { done(false); });
}

void UnavailableSocialNetwork::LogInWithReadPermissions(const std::vector<std::string>&,
                                                        std::function<void(const LoginAnswer&)> done) {
    // The answer is a temporary that ends with this call, so a callback must copy what it wants to
    // keep.
    engine::MainThreadDispatcher::Post([done = std::move(done)] { done({kUnavailable, false, {}}); });
}

void UnavailableSocialNetwork::RefreshCurrentAccessToken(std::function<void(const LoginAnswer&)> done) {
    engine::MainThreadDispatcher::Post([done = std::move(done)] { done({kUnavailable, false, {}}); });
}

void UnavailableSocialNetwork::GetPicture(const std::string&, std::function<void(const PictureAnswer&)> done) {
    engine::MainThreadDispatcher::Post([done = std::move(done)] { done({kUnavailable, {}}); });
}

}  // namespace online
