// RateAdapter: hands a rating to the review service, or to the store page.
//
// PrepareReview asks the review service (ReviewService; none on the
// desktop, so UnavailableReviewService by default) for a review request and
// keeps it; ShowRate launches the review flow with the kept request, or
// opens the store page (StoreLauncher, its address a setting) when no
// request is ready or the flow ends with an error. Called by the rating
// prompt (WindowRate, RateController). Main thread.
#pragma once

#include <memory>
#include <optional>

#include "dialogs/ReviewService.h"

namespace dialogs {

class RateAdapter {
public:
    RateAdapter() = delete;

    // Replaces the review service (null: the unavailable one).
    static void SetReviewService(std::unique_ptr<ReviewService> service);
    static ReviewService& Service();

    static void PrepareReview();
    static void ShowRate();
    static void OpenStoreURL();
    [[nodiscard]] static bool HasPreparedReview();
    static void ResetForTests();
};

}  // namespace dialogs
