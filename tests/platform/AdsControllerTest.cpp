// Rewarded ads: the loaded slot, the reward callback, the retry after a
// failed load, and the game's own ads through their presenter.
#include "platform/AdsController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/SingletonRegistry.h"
#include "engine/Engine.h"
#include "platform/AnalyticsSink.h"
#include "platform/HeadlessAdProvider.h"
#include "platform/InGameAdProvider.h"

namespace {

using platform::AdsAdapter;
using platform::AdsController;
using platform::HeadlessAdProvider;

// Drives the ads through engine frames: loads and rewards are expected only after a Frame() call,
// so the number of frames in each test is part of what it checks.
class Ads : public testing::Test {
protected:
    Ads() {
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        engine.emplace();
        auto provider = std::make_unique<HeadlessAdProvider>();
        // The raw pointer is taken before the move, because the controller receives ownership. It
        // must not be used once a test has installed another provider.
        ads = provider.get();
        AdsController::Instance()->SetProvider(std::move(provider));
    }
    ~Ads() override {
        // The presenter set by a test captures that test's local variables by reference. They are
        // gone by the time this destructor runs, so the presenter is dropped before anything else
        // is torn down.
        platform::InGameAdProvider::SetPresenter(nullptr);
        engine.reset();
        core::SingletonRegistry::ResetForTests();
        platform::AnalyticsSink::Clear();
    }
    void Frame() { engine->Step(1.0 / 60.0); }
    void StartLoaded() {
        AdsAdapter::Init();
        Frame();  // initialised: the first load starts
        Frame();  // loaded
        ASSERT_TRUE(AdsAdapter::IsReady());
    }
    // Needs the complete name, but ignores the service and kind of the event.
    bool Sent(const std::string& name) {
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.name == name) return true;
        return false;
    }

    std::optional<engine::Engine> engine;
    HeadlessAdProvider* ads = nullptr;
};

TEST_F(Ads, WatchedAdForTheEnergyTicketRewardsOnceAndLoadsTheNext) {
    StartLoaded();
    EXPECT_EQ(ads->LastUnitId(), "quizmap-desktop-rewarded");
    int tickets = 0;
    // Keeps the ad open until Finish is called, so the state during the showing can be checked.
    ads->SetAutoFinish(false);
    AdsAdapter::ShowAds([&tickets] { ++tickets; });
    ASSERT_TRUE(ads->IsShowing());
    // Showing uses up the loaded slot at once, before the ad has closed.
    EXPECT_FALSE(AdsAdapter::IsReady());
    ads->Finish(true, /*rewardReports=*/2);  // the service reports the reward twice
    Frame();
    EXPECT_EQ(tickets, 1);
    // The first load came from StartLoaded, so 2 means exactly one more load began on closing. It
    // needs the further frame below to become ready.
    EXPECT_EQ(ads->LoadCount(), 2) << "the next ad loads as soon as the shown one closes";
    Frame();
    EXPECT_TRUE(AdsAdapter::IsReady());
    EXPECT_TRUE(Sent("rewarded_video"));
}

TEST_F(Ads, LoadRequestsWhileLoadedKeepTheLoadedAd) {
    StartLoaded();
    AdsController::Instance()->TryLongLoadAds();
    AdsController::Instance()->TryLongLoadAds();
    Frame();
    // The two extra requests neither start a load nor discard the ad that is already there.
    EXPECT_EQ(ads->LoadCount(), 1);
    EXPECT_TRUE(AdsAdapter::IsReady());
}

TEST_F(Ads, FailedLoadIsRetriedOnlyByForceLoad) {
    ads->SetFailLoads(true);
    AdsAdapter::Init();
    Frame();
    Frame();
    EXPECT_TRUE(AdsController::Instance()->IsFail);
    EXPECT_FALSE(AdsAdapter::IsReady());
    // The count stays at 1 over five more frames, which shows that time alone does not start
    // another load.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(ads->LoadCount(), 1) << "no retry without the inventory's refresh";
    EXPECT_TRUE(Sent("Rewarded failed to load: No fill"));

    ads->SetFailLoads(false);
    AdsAdapter::ForceLoad();  // the inventory screen refreshed
    // Checked without a frame in between: ForceLoad starts the load within the call, and only its
    // result waits for the next frame.
    EXPECT_EQ(ads->LoadCount(), 2);
    Frame();
    EXPECT_TRUE(AdsAdapter::IsReady());
    AdsAdapter::ForceLoad();  // not failed any more: nothing
    EXPECT_EQ(ads->LoadCount(), 2);
}

// ShowAds without a loaded ad shows nothing and does not run its callback. The later successful
// load does not run it either; the next ShowAds puts its own callback in place, so the list holds
// "new" alone.
TEST_F(Ads, CallbackStoredWhileNothingLoadedIsReplacedByTheNewerOne) {
    ads->SetFailLoads(true);
    AdsAdapter::Init();
    Frame();
    Frame();
    std::vector<std::string> rewarded;
    AdsAdapter::ShowAds([&rewarded] { rewarded.push_back("old"); });
    EXPECT_EQ(ads->ShowCount(), 0);
    ads->SetFailLoads(false);
    AdsAdapter::ForceLoad();
    Frame();
    AdsAdapter::ShowAds([&rewarded] { rewarded.push_back("new"); });
    // Auto finish was left on, so the ad ends by itself and its reward arrives with this frame.
    Frame();
    EXPECT_EQ(rewarded, std::vector<std::string>{"new"});
}

TEST_F(Ads, ClosedWithoutRewardRunsNoCallback) {
    StartLoaded();
    ads->SetAutoFinish(false);
    bool rewarded = false;
    AdsAdapter::ShowAds([&rewarded] { rewarded = true; });
    ads->Finish(false);
    Frame();
    EXPECT_FALSE(rewarded);
    // The next load depends on the ad closing, not on the reward.
    EXPECT_EQ(ads->LoadCount(), 2);
}

TEST_F(Ads, AnalyticIdIsTheServingAdapterOrTheUnitId) {
    // Before Init no adapter serves an ad, so the unit id is returned; after loading, the
    // adapter's name takes its place.
    EXPECT_EQ(AdsAdapter::GetAnalyticID(), "quizmap-desktop-rewarded");
    StartLoaded();
    EXPECT_EQ(AdsAdapter::GetAnalyticID(), HeadlessAdProvider::kAdapterName);
}

TEST_F(Ads, InGameAdsNeedAPresenterAndRewardOnlyAWatchedCountdown) {
    AdsController::Instance()->SetProvider(nullptr);  // the desktop's own ads
    AdsAdapter::Init();
    Frame();
    Frame();
    EXPECT_TRUE(AdsController::Instance()->IsFail) << "no presenter: failed to load";

    std::function<void(bool)> finish;
    std::string shownTitle;
    // Keeps the completion function instead of calling it, so the test decides when the countdown
    // ends.
    platform::InGameAdProvider::SetPresenter([&](const platform::InGameAd& ad, std::function<void(bool)> finished) {
        shownTitle = ad.titleKey;
        finish = std::move(finished);
    });
    // The earlier load failed for want of a presenter, and setting one does not retry by itself in
    // this test; ForceLoad does.
    AdsAdapter::ForceLoad();
    Frame();
    ASSERT_TRUE(AdsAdapter::IsReady());
    int rewards = 0;
    AdsAdapter::ShowAds([&rewards] { ++rewards; });
    // An empty function here would mean that the presenter was never called.
    ASSERT_TRUE(finish);
    EXPECT_FALSE(shownTitle.empty());
    finish(true);
    finish(true);  // a second report of the same ad is ignored
    Frame();
    EXPECT_EQ(rewards, 1);
    Frame();
    EXPECT_TRUE(AdsAdapter::IsReady()) << "the next ad loaded";
}

}  // namespace
