// ReviewService: the in-app review flow as the rating prompt sees it.
//
// RequestReviewFlow answers a prepared review request or an error code;
// LaunchReviewFlow runs the flow with a request and answers done ("" ) or
// an error code. Answers arrive on the main thread. The desktop has no
// review flow: UnavailableReviewService (the default) answers every request
// with "ReviewFlowUnavailable", so the rating prompt opens the store page
// instead. Tests install scripted services. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dialogs {

struct ReviewRequest {
    std::string token;
};

class ReviewService {
public:
    virtual ~ReviewService() = default;
    // `done(request, error)`: a request and "" or no request and an error
    // code's name.
    virtual void RequestReviewFlow(std::function<void(std::optional<ReviewRequest>, std::string error)> done) = 0;
    // `done(error)`: "" when the flow ended normally.
    virtual void LaunchReviewFlow(const ReviewRequest& request, std::function<void(std::string error)> done) = 0;
};

class UnavailableReviewService final : public ReviewService {
public:
    static constexpr const char* kUnavailable = "ReviewFlowUnavailable";
    void RequestReviewFlow(std::function<void(std::optional<ReviewRequest>, std::string)> done) override {
        if (done) done(std::nullopt, kUnavailable);
    }
    void LaunchReviewFlow(const ReviewRequest&, std::function<void(std::string)> done) override {
        if (done) done(kUnavailable);
    }
};

}  // namespace dialogs
