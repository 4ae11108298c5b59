// AdsController and AdsAdapter: the rewarded video ads of the game.
//
// One ad is loaded in advance; when it is watched to the end the caller's
// reward callback runs (once), and the next ad is loaded as soon as the
// shown one closes. A failed load is logged and reported and is retried
// only by ForceLoad (the inventory screen calls it on every refresh).
// AdsController (single instance) owns the ad service (an AdProvider:
// InGameAdProvider by default, also under the driver; HeadlessAdProvider in
// tests)
// and its flags; AdsAdapter is the static facade the inventory, the
// mission rows and the developer console call.
//
// Settings: the text resource "AdsSettings" — "rewardedAdUnitId" (the ad
// unit id), "appIdIos" (an app id of another platform, read by nothing
// here), "adSeconds" (how long the game's own ads run). Missing values fall
// back on built-in defaults with a warning. Every event handler runs on the
// main thread (the providers post them there). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "platform/AdProvider.h"

namespace platform {

struct AdsSettings {
    std::string rewardedAdUnitId = "quizmap-rewarded-default";
    std::string appIdIos = "quizmap-ios-default";
    int adSeconds = 5;

    // Reads the resource "AdsSettings"; defaults for what is missing.
    static AdsSettings Load();
};

class AdsController : public core::Singleton<AdsController> {
public:
    bool IsVideoLongLoaded = false;
    std::function<void()> OnCloseWatch;
    std::string RealeseKey;
    std::string AppIDIos;
    bool IsFail = false;

    // Replaces the ad service (null: back to InGameAdProvider); drops the
    // current ad and the flags.
    void SetProvider(std::unique_ptr<AdProvider> provider);
    [[nodiscard]] AdProvider& Provider();

    void Init();
    void TryLongLoadAds();
    void Show();
    void ShowAds(std::function<void()> ads);
    [[nodiscard]] bool IsReady();
    [[nodiscard]] std::string GetAnalyticID();
    void ShowMediationTestSuite() {}

    void HandleRewardedAdLoaded();
    void HandleRewardedFailedToLoad(const std::string& error);
    void HandleRewardedAdClosed();
    void HandleUserEarnedReward();

private:
    void EnsureSettings();

    std::unique_ptr<AdProvider> _provider;
    bool _settingsRead = false;
};

class AdsAdapter {
public:
    AdsAdapter() = delete;

    static void Init();
    static void ShowAds(std::function<void()> ads);
    [[nodiscard]] static bool IsReady();
    static void ForceLoad();
    [[nodiscard]] static std::string GetAnalyticID();
    static void AnalyticShow();
    static void RewardReceived();
};

}  // namespace platform
