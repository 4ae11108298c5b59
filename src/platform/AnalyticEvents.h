// The moments of the game that analytics hears about, each sending the
// fixed event texts of that moment in order, through AnalyticController.
//
// Screens and controllers call the moment (AnalyticEvents::MapGateOpened)
// instead of spelling event texts themselves, so every text of the
// catalogue lives here or in AnalyticController. A moment that is one
// operation of AnalyticController already (a tutorial step, the match
// start, the load progress…) is not repeated here. Whether a moment is due
// (the first four matches only, an ad was ready…) is the caller's rule.
// Thread-safe like AnalyticController.
#pragma once

#include <string>

namespace platform {

class AnalyticEvents {
public:
    AnalyticEvents() = delete;

    // HUD: the coin shop opened. App "open_shop".
    static void OpenShop();
    // A match ended: design "Complete quiz <n>" and "Complete quiz
    // <n>_Win|Lost" (n <= 50 only), progression Complete|Fail, app
    // "GAProgressionStatus.Complete|Fail".
    static void MatchEnded(bool isWin, int matchCounter);
    // A match ended while the energy ticket was held: "energy_bonus_win" /
    // "energy_bonus_lost".
    static void EnergyBonusResult(bool isWin);
    // The player answered: "quiz_<m>_question_<q>_answer_<rigth|wrong>_time_<s>"
    // and "quiz_<m>_question_<q>_answer_<rigth|wrong>".
    static void QuestionAnswered(int matchCounter, int question, bool right, int seconds);
    // The question's time ran out: "quiz_<m>_question_<q>_skip".
    static void QuestionSkipped(int matchCounter, int question);
    // An ad was asked for while none was loaded: "no_ads".
    static void NoAds();
    // A rewarded ad was watched: "watched_ads_<total>".
    static void WatchedAds(int total);
    // Ad shown: ad event show. Ad rewarded: ad event reward received and
    // attribution "rewarded_video".
    static void AdShown(const std::string& placement);
    static void AdRewarded(const std::string& placement);
    // A mission's reward collected: "Mission_Trophies_<t>",
    // "Mission_Type_<subKind>", "Mission_Complete_<count>" (count <= 50).
    static void MissionCollected(int trophies, const std::string& subKind, int completedCount);
    // A star-catcher upgrade bought: "Mission_Upgrade_Multiplier_<i>" or
    // "Mission_Upgrade_Duration_<i>".
    static void StarCatcherUpgrade(bool multiplier, int newIndex);
    // The star catcher started: "use_Stars_Catcher_<times>".
    static void StarCatcherUsed(int times);
    // A location's gate opened: app "map_gate<id>", attribution
    // "af_map_completion" {"af_map_open_gate": id}.
    static void MapGateOpened(const std::string& locationId);
    // Every star-priced cell of a location bought: app "all_cells_<id>",
    // attribution "af_map_completion" {"af_map_complete": id}.
    static void LocationCellsCompleted(const std::string& locationId);
    // The king offer's sale variant shown: "plimo_show_kingOffer_discount"
    // (a design event).
    static void KingOfferDiscountShown();
    // Rating prompt: opened ("Rate_app_show", app "raiting_Open"); closed or
    // skipped ("Rate_app_Close" / "Rate_app_Skip", design and app); a
    // rating chosen ("Rate_click", app "negative_raiting" below 4 stars,
    // else "positive_raiting").
    static void RatePromptOpened();
    static void RatePromptClosed();
    static void RatePromptSkipped();
    static void RatingChosen(int stars);
    // An app update with this version code is available: app "update_<code>".
    static void UpdateAvailable(int versionCode);
    // The app was opened from a local notification: app event of its data.
    static void NotificationOpened(const std::string& data);
};

}  // namespace platform
