// The rating prompt: when it is due (calendar day, 7 and 14 days after
// postponements), the prompt's buttons, and the store page as the fallback
// of the review flow.
#include "dialogs/RateController.h"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "core/CustomInputManager.h"
#include "dialogs/RateAdapter.h"
#include "dialogs/StoreLauncher.h"
#include "dialogs/WindowRate.h"
#include "engine/Button.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace {

using namespace std::chrono;
using dialogs::RateAdapter;
using dialogs::RateController;
using dialogs::WindowRate;
using dialogs_test::kFrame;
using persistence::Misc;
using persistence::SaveController;

// Tests when the rating prompt is due, what its buttons record and what happens when the player
// agrees to rate. Time is a plain value: At builds a moment, by default at noon, and the fixture's
// clock returns whatever "now" holds, so a test travels in time by assigning it. Due asks the
// controller without opening anything, while Show and ShowRateWindow open the real window, whose
// buttons Click presses. Results are read from the save, the recorded analytics events and the
// list of opened store pages.
Misc::DateTime At(int y, unsigned m, unsigned d, int hour = 12) {
    return Misc::DateTime(sys_days(year(y) / month(m) / day(d)) + hours(hour));
}

class Rate : public dialogs_test::DialogTest {
protected:
    Rate() {
        // Set before the clock is installed and the game created, because the creation day is what
        // the first due check compares with.
        now = At(2026, 3, 3);
        // The lambda reads the member on each call, so later assignments to "now" take effect at
        // once.
        Misc::SetLocalClock([this] { return now; });
        dialogs::StoreLauncher::ResetForTests();
        // With launching off, an opened page is still listed in Opened(), which is what the tests
        // count.
        dialogs::StoreLauncher::SetLaunchEnabled(false);
        RateAdapter::ResetForTests();
        LoadNewGame();  // created on the 3rd
        SaveController::TutorialComplete();
        SaveController::CompleteMissionsTutorial();
        registry = ui::WindowController::Instance();
        // The window has to be registered with the builder before Init, which builds the
        // registered windows.
        WindowRate::Register(registry->Builder());
        registry->Init();
        core::CustomInputManager::Instance()->SetIsLoadProvider([] { return true; });
        engine->Step(kFrame);
    }
    ~Rate() override {
        dialogs::StoreLauncher::ResetForTests();
        RateAdapter::ResetForTests();
    }
    // Clears the shown-once flag first, so an earlier showing cannot influence the answer and only
    // the date, the result and the save decide.
    bool Due(bool isWin = true) {
        RateController::Instance()->isShow = false;
        return RateController::Instance()->CheckRate(isWin);
    }
    // The half second after the press lets the window finish its change of state before the test
    // reads it. A failed ASSERT leaves only this helper, not the calling test.
    void Click(const std::string& id) {
        ui::UIWindow* window = registry->GetWindow(RateController::kWindowId);
        ui::UIWidget* widget = window->GetWidgetById(id);
        ASSERT_NE(widget, nullptr) << id;
        ASSERT_TRUE(widget->GetGameObject().GetComponent<engine::Button>()->Click()) << id;
        engine->RunFor(0.5, kFrame);
    }
    // Searches all events recorded so far, so it tells whether a name was sent at some time, not
    // how often or by which click.
    bool Sent(const std::string& name) const {
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.name == name) return true;
        return false;
    }

    Misc::DateTime now;
    ui::WindowController* registry = nullptr;
};

// The game is created at noon on 3 March. Midnight on the 4th is due after only twelve hours, and
// 3 April is not due after a whole month, so the rule compares the day number within the month and
// not the elapsed time.
TEST_F(Rate, NeverPostponedItIsDueOnAnotherDayOfTheMonthOnly) {
    struct Case {
        Misc::DateTime at;
        bool due;
    };
    for (const Case& c : {Case{At(2026, 3, 3, 23), false}, Case{At(2026, 3, 4, 0), true},
                          Case{At(2026, 4, 3), false}, Case{At(2026, 4, 5), true}}) {
        now = c.at;
        EXPECT_EQ(Due(), c.due) << Misc::DateTimeToUnixTimeStamp(c.at);
    }
}

// The limits are inclusive and count from the latest skip. From noon on the 3rd, 13:00 on the 9th
// is 6 days and 1 hour and too early, while noon on the 10th is exactly 7 days. The second skip
// restarts the count from the 10th, so 14 days end at noon on the 24th.
TEST_F(Rate, AfterOneSkipSevenDaysAfterMoreFourteen) {
    SaveController::UpdateRateDate();  // skipped on the 3rd
    now = At(2026, 3, 9, 13);
    EXPECT_FALSE(Due()) << "6 days";
    now = At(2026, 3, 10, 12);
    EXPECT_TRUE(Due()) << "7 days";
    SaveController::UpdateRateDate();  // skipped again on the 10th
    now = At(2026, 3, 23, 13);
    EXPECT_FALSE(Due()) << "13 days";
    now = At(2026, 3, 24, 12);
    EXPECT_TRUE(Due()) << "14 days";
}

TEST_F(Rate, ALostMatchOrAnUnfinishedTutorialNeverPrompts) {
    now = At(2026, 3, 10);
    EXPECT_TRUE(Due(true));
    EXPECT_FALSE(Due(false));
    // Once a rating is complete even a won match no longer prompts, although the date is still
    // due.
    SaveController::RateComplete();
    EXPECT_FALSE(Due(true));
}

TEST_F(Rate, TwoStarsAndRateSendNegativeAndOpenTheStorePage) {
    now = At(2026, 3, 10);
    RateController::Instance()->ShowRateWindow(true);
    engine->RunFor(0.5, kFrame);
    ui::UIWindow* window = registry->GetWindow(RateController::kWindowId);
    EXPECT_EQ(window->GetCurrentState(), "visible:feedback");
    EXPECT_TRUE(Sent("plimo_raiting_Open"));
    // Choosing the stars only moves the window on to its rating page; the event and the completed
    // flag follow with the Rate button.
    Click("Button:RateApp:Rating:Poor");
    EXPECT_EQ(window->GetCurrentState(), "visible:rating");
    Click("Button:RateApp:Rate");
    EXPECT_TRUE(Sent("plimo_negative_raiting"));
    EXPECT_FALSE(Sent("plimo_positive_raiting"));
    EXPECT_TRUE(SaveController::IsRateComplete());
    EXPECT_EQ(dialogs::StoreLauncher::Opened().size(), 1u) << "no review flow here: the store page";
    EXPECT_TRUE(RateController::Instance()->ISShowRate()) << "shown once per run";
}

TEST_F(Rate, FourStarsSendPositiveAndSkipPostpones) {
    now = At(2026, 3, 10);
    RateController::Instance()->Show();
    engine->RunFor(0.5, kFrame);
    Click("Button:RateApp:Rating:Good");
    Click("Button:RateApp:Rate");
    EXPECT_TRUE(Sent("plimo_positive_raiting"));

    // The prompt opens again although a rating was just given, after which CheckRate would refuse.
    // Show does not ask whether the prompt is due.
    RateController::Instance()->Show();
    engine->RunFor(0.5, kFrame);
    Click("Button:RateApp:Skip");
    EXPECT_EQ(SaveController::GetRateCount(), 1);
    EXPECT_TRUE(Sent("plimo_Rate_app_Skip"));

    RateController::Instance()->Show();  // the back key closes it like Close
    engine->RunFor(0.5, kFrame);
    engine->GetInput().PressBackKey();
    engine->RunFor(0.5, kFrame);
    EXPECT_EQ(registry->GetWindow(RateController::kWindowId)->GetCurrentState(), "hidden");
    // Closing with the back key counts as a postponement just like Skip, taking the count from 1
    // to 2, but it sends the Close event.
    EXPECT_EQ(SaveController::GetRateCount(), 2);
    EXPECT_TRUE(Sent("plimo_Rate_app_Close"));
}

// A review service that answers at once, inside the call, so no frames need to run. The request
// always succeeds; only the launch can fail, by handing launchError to the callback.
struct ScriptedReview final : dialogs::ReviewService {
    std::string launchError;
    int launched = 0;
    void RequestReviewFlow(std::function<void(std::optional<dialogs::ReviewRequest>, std::string)> done) override {
        done(dialogs::ReviewRequest{"r1"}, "");
    }
    void LaunchReviewFlow(const dialogs::ReviewRequest&, std::function<void(std::string)> done) override {
        ++launched;
        done(launchError);
    }
};

TEST_F(Rate, AReviewFlowThatWorksKeepsTheStorePageClosedAndOneThatFailsOpensIt) {
    for (const char* error : {"", "ReviewFlowFailed"}) {
        // Each pass starts with an empty list of opened pages, otherwise the page of one pass
        // would count in the next.
        dialogs::StoreLauncher::ResetForTests();
        dialogs::StoreLauncher::SetLaunchEnabled(false);
        auto review = std::make_unique<ScriptedReview>();
        review->launchError = error;
        // Taken before the move, because the unique pointer is empty afterwards. The adapter owns
        // the service from then on, and this pointer only observes it.
        ScriptedReview* scripted = review.get();
        RateAdapter::SetReviewService(std::move(review));
        RateAdapter::PrepareReview();
        RateAdapter::ShowRate();
        EXPECT_EQ(scripted->launched, 1);
        // The prepared request is used up by showing it, whether or not the launch succeeded.
        EXPECT_FALSE(RateAdapter::HasPreparedReview());
        EXPECT_EQ(dialogs::StoreLauncher::Opened().size(), std::string(error).empty() ? 0u : 1u) << error;
    }
}

}  // namespace
