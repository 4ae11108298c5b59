// RateAdapter: the review flow with the store page as its fallback.
#include "dialogs/RateAdapter.h"

#include "dialogs/StoreLauncher.h"
#include "engine/Log.h"

namespace dialogs {
namespace {

struct AdapterState {
    std::unique_ptr<ReviewService> reviewManager;
    std::optional<ReviewRequest> playReviewInfo;
};

// A function-local static is built on first use, so it is ready whenever the first caller comes.
AdapterState& State() {
    static AdapterState state;
    return state;
}

}  // namespace

void RateAdapter::SetReviewService(std::unique_ptr<ReviewService> service) {
    State().reviewManager = std::move(service);
    // A held request came from the previous service, so it is dropped with it and not launched
    // through the new one.
    State().playReviewInfo.reset();
}

ReviewService& RateAdapter::Service() {
    // Without a service set, a stand-by one is created on demand, so callers can use the reference
    // without a null test.
    if (!State().reviewManager) State().reviewManager = std::make_unique<UnavailableReviewService>();
    return *State().reviewManager;
}

void RateAdapter::PrepareReview() {
    Service().RequestReviewFlow([](std::optional<ReviewRequest> request, std::string error) {
        // An error leaves an earlier held request in place, while an answer with neither error nor
        // request clears it.
        if (!error.empty()) {
            engine::Log::Info("RateAdapter: review request: " + error);
            return;
        }
        if (!request) engine::Log::Info("playReviewInfo == null");
        State().playReviewInfo = std::move(request);
    });
}

void RateAdapter::ShowRate() {
    if (!State().playReviewInfo) {
        OpenStoreURL();
        engine::Log::Info("playReviewInfo == null");
        return;
    }
    // Copied because the callback resets the held request, possibly while the launch is still
    // using its argument.
    const ReviewRequest request = *State().playReviewInfo;
    Service().LaunchReviewFlow(request, [](std::string error) {
        // A request serves one launch, whatever its result. Until PrepareReview obtains another,
        // the next ShowRate opens the store page.
        State().playReviewInfo.reset();
        if (!error.empty()) {
            engine::Log::Info("RateAdapter: review flow: " + error);
            OpenStoreURL();
        }
    });
}

void RateAdapter::OpenStoreURL() { StoreLauncher::OpenStoreURL(); }

bool RateAdapter::HasPreparedReview() { return State().playReviewInfo.has_value(); }

void RateAdapter::ResetForTests() {
    State().reviewManager.reset();
    State().playReviewInfo.reset();
}

}  // namespace dialogs
