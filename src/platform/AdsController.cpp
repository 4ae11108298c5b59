// AdsController and AdsAdapter: one rewarded ad loaded ahead, its flags and
// the reward callback of the caller.
#include "platform/AdsController.h"

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"
#include "platform/AnalyticController.h"
#include "platform/AnalyticEvents.h"
#include "platform/InGameAdProvider.h"

namespace platform {

// Starts from the built-in defaults and overwrites them key by key, so a bad entry costs that
// entry alone and the caller gets usable settings in each case.
AdsSettings AdsSettings::Load() {
    AdsSettings settings;
    const std::optional<std::string> text = engine::Resources::LoadText("AdsSettings");
    if (!text) {
        engine::Log::Warning("AdsSettings: missing, the default ad unit id is used");
        return settings;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches together with valid JSON that is not an object.
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        engine::Log::Error("AdsSettings: not a JSON object, the default ad unit id is used");
        return settings;
    }
    // An absent key keeps the default silently; a wrong type or an empty string keeps it too, but
    // logs an error.
    const auto readText = [&json](const char* key, std::string& into) {
        if (!json.contains(key)) return;
        if (json[key].is_string() && !json[key].get<std::string>().empty()) into = json[key].get<std::string>();
        else engine::Log::Error(std::string("AdsSettings: \"") + key + "\" is not a text");
    };
    readText("rewardedAdUnitId", settings.rewardedAdUnitId);
    readText("appIdIos", settings.appIdIos);
    if (json.contains("adSeconds")) {
        // The value must be stored as an integer: 8 is taken, while 0 or 7.5 is logged and leaves
        // 5 seconds.
        if (json["adSeconds"].is_number_integer() && json["adSeconds"].get<int>() >= 1)
            settings.adSeconds = json["adSeconds"].get<int>();
        else engine::Log::Error("AdsSettings: \"adSeconds\" is not a whole number of at least 1");
    }
    return settings;
}

void AdsController::EnsureSettings() {
    // The resource is read once per provider, since SetProvider clears this flag. A replaced
    // in-game backend therefore receives its ad length again on the next use.
    if (_settingsRead) return;
    _settingsRead = true;
    const AdsSettings settings = AdsSettings::Load();
    RealeseKey = settings.rewardedAdUnitId;
    AppIDIos = settings.appIdIos;
    if (auto* inGame = dynamic_cast<InGameAdProvider*>(&Provider())) inGame->SetSeconds(settings.adSeconds);
}

void AdsController::SetProvider(std::unique_ptr<AdProvider> provider) {
    _provider = std::move(provider);
    // The flag described the old provider's ad; left true, it would make TryLongLoadAds return
    // early and the new provider would get no load. No load is started here, so Init or
    // TryLongLoadAds must follow.
    IsVideoLongLoaded = false;
    IsFail = false;
    OnCloseWatch = nullptr;
    _settingsRead = false;
}

AdProvider& AdsController::Provider() {
    if (!_provider) _provider = std::make_unique<InGameAdProvider>();
    return *_provider;
}

void AdsController::Init() {
    EnsureSettings();
    Provider().Initialize([](std::vector<AdAdapterStatus> statuses) {
        for (const AdAdapterStatus& status : statuses)
            if (!status.ready) engine::Log::Info("Adapter: " + status.name + " not ready.");
        // The answer arrives later, so the controller is looked up again instead of being
        // captured. Loading starts even when some adapters are not ready.
        if (AdsController* ads = Instance()) ads->TryLongLoadAds();
    });
}

void AdsController::TryLongLoadAds() {
    // Load drops the ad held so far, so an ad that is already loaded must not reach it.
    if (IsVideoLongLoaded) return;
    EnsureSettings();
    Provider().Load(RealeseKey, {.loaded = [this] { HandleRewardedAdLoaded(); },
                                 .failedToLoad = [this](const std::string& error) { HandleRewardedFailedToLoad(error); },
                                 .closed = [this] { HandleRewardedAdClosed(); },
                                 .userEarnedReward = [this] { HandleUserEarnedReward(); }});
    // Clearing the flag after Load loses no failure, because the provider posts its answers and
    // does not call back from inside Load.
    IsFail = false;
}

void AdsController::HandleRewardedAdLoaded() {
    IsVideoLongLoaded = true;
    IsFail = false;
}

void AdsController::HandleRewardedFailedToLoad(const std::string& error) {
    const std::string text = "Rewarded failed to load: " + error;
    engine::Log::Info(text);
    AnalyticController::SendError(text);
    // Nothing is retried here; the flag is what lets AdsAdapter::ForceLoad start another attempt.
    IsFail = true;
}

void AdsController::HandleUserEarnedReward() {
    IsVideoLongLoaded = false;
    AdsAdapter::RewardReceived();
    if (OnCloseWatch) {
        // The callback is moved out and the member emptied before the call. It thus runs once, and
        // a new callback that it registers through ShowAds is not wiped afterwards.
        std::function<void()> reward = std::move(OnCloseWatch);
        OnCloseWatch = nullptr;
        reward();
    }
}

void AdsController::HandleRewardedAdClosed() {
    // Must come before the load, which returns at once while this flag is set.
    IsVideoLongLoaded = false;
    TryLongLoadAds();
}

// Asks the provider rather than the flag, and reads the pointer directly so that a mere query does
// not create a backend.
bool AdsController::IsReady() { return _provider && _provider->HasAd() && _provider->IsLoaded(); }

void AdsController::ShowAds(std::function<void()> ads) {
    OnCloseWatch = std::move(ads);
    if (IsVideoLongLoaded) Show();
}

void AdsController::Show() {
    if (!Provider().IsLoaded()) return;
    // Reported after the loaded check, so a request without a loaded ad is not counted as shown.
    AnalyticEvents::AdShown(GetAnalyticID());
    Provider().Show();
}

std::string AdsController::GetAnalyticID() {
    EnsureSettings();
    const std::string name = _provider ? _provider->AdapterClassName() : std::string();
    // A blank adapter name, such as "" or two spaces, falls back on the ad unit id; EnsureSettings
    // above has filled that in.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) return RealeseKey;
    return name;
}

// ---- AdsAdapter ---------------------------------------------------------------

void AdsAdapter::Init() {
    if (AdsController* ads = AdsController::Instance()) ads->Init();
}

void AdsAdapter::ShowAds(std::function<void()> ads) {
    if (AdsController* controller = AdsController::Instance()) controller->ShowAds(std::move(ads));
}

bool AdsAdapter::IsReady() {
    AdsController* ads = AdsController::Instance();
    return ads != nullptr && ads->IsReady();
}

void AdsAdapter::ForceLoad() {
    AdsController* ads = AdsController::Instance();
    // Acts after a failed load alone. The new attempt clears IsFail, so repeated refreshes do not
    // restart a load still under way.
    if (ads != nullptr && ads->IsFail) ads->TryLongLoadAds();
}

std::string AdsAdapter::GetAnalyticID() {
    AdsController* ads = AdsController::Instance();
    return ads != nullptr ? ads->GetAnalyticID() : std::string();
}

// AdsController::Show reports the same event itself, so calling this for that ad too would count
// it twice.
void AdsAdapter::AnalyticShow() { AnalyticEvents::AdShown(GetAnalyticID()); }

void AdsAdapter::RewardReceived() { AnalyticEvents::AdRewarded(GetAnalyticID()); }

}  // namespace platform
