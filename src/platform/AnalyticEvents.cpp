/*
 * Joins fixed texts with the caller's numbers or ids and hands each result straight to
 * AnalyticController. RateAnalytic sends a text exactly as given, while SendFirebaseAnalytic and
 * Mission put their own prefix in front, so strings bound for those two leave it out. Nothing is
 * remembered or checked here: a moment reported twice is sent twice, and the limits on match and
 * mission counts are applied by the operations called.
 */
#include "platform/AnalyticEvents.h"

#include "platform/AnalyticController.h"

namespace platform {
namespace {

using AC = AnalyticController;

// Shared start of the answer and skip texts: match 3, question 2 gives "quiz_3_question_2".
std::string QuizQuestion(int matchCounter, int question) {
    return "quiz_" + std::to_string(matchCounter) + "_question_" + std::to_string(question);
}

}  // namespace

void AnalyticEvents::OpenShop() { AC::SendFirebaseAnalytic("open_shop"); }

// CompleteGame drops its two events above match 50, but the other two calls have no such limit, so
// match 51 sends two events instead of four.
void AnalyticEvents::MatchEnded(bool isWin, int matchCounter) {
    AC::CompleteGame(matchCounter, isWin ? "Win" : "Lost");
    AC::QuizStatus(isWin ? GAProgressionStatus::Complete : GAProgressionStatus::Fail);
    // Literal text, not derived from the enum, so renaming the enum leaves the event name as it
    // is.
    AC::SendFirebaseAnalytic(isWin ? "GAProgressionStatus.Complete" : "GAProgressionStatus.Fail");
}

void AnalyticEvents::EnergyBonusResult(bool isWin) {
    AC::RateAnalytic(isWin ? "energy_bonus_win" : "energy_bonus_lost");
}

void AnalyticEvents::QuestionAnswered(int matchCounter, int question, bool right, int seconds) {
    const std::string answer = QuizQuestion(matchCounter, question) + "_answer_" + (right ? "rigth" : "wrong");
    // The timed text differs with the seconds, the plain one after it does not: a right answer
    // after 7 s ends in "_answer_rigth_time_7", then in "_answer_rigth".
    AC::RateAnalytic(answer + "_time_" + std::to_string(seconds));
    AC::RateAnalytic(answer);
}

void AnalyticEvents::QuestionSkipped(int matchCounter, int question) {
    AC::RateAnalytic(QuizQuestion(matchCounter, question) + "_skip");
}

void AnalyticEvents::NoAds() { AC::RateAnalytic("no_ads"); }

void AnalyticEvents::WatchedAds(int total) { AC::RateAnalytic("watched_ads_" + std::to_string(total)); }

void AnalyticEvents::AdShown(const std::string& placement) { AC::SendAdEventShow(placement, GAAdAction::Show); }

void AnalyticEvents::AdRewarded(const std::string& placement) {
    AC::SendAdEventShow(placement, GAAdAction::RewardReceived);
    // The attribution event carries no placement; only the ad event tells which one was watched.
    AC::SendAttribution("rewarded_video");
}

void AnalyticEvents::MissionCollected(int trophies, const std::string& subKind, int completedCount) {
    AC::Mission("Trophies_" + std::to_string(trophies));
    AC::Mission("Type_" + subKind);
    // Sends nothing above 50, so the 51st mission still reports its trophies and type but no
    // count.
    AC::CompleteMission(completedCount);
}

void AnalyticEvents::StarCatcherUpgrade(bool multiplier, int newIndex) {
    // The parentheses are needed: + binds tighter than ?:, so without them only the duration text
    // would get the index.
    AC::Mission((multiplier ? "Upgrade_Multiplier_" : "Upgrade_Duration_") + std::to_string(newIndex));
}

void AnalyticEvents::StarCatcherUsed(int times) { AC::RateAnalytic("use_Stars_Catcher_" + std::to_string(times)); }

void AnalyticEvents::MapGateOpened(const std::string& locationId) {
    AC::SendFirebaseAnalytic("map_gate" + locationId);
    // Gates and completed cells share this event name; only the parameter key tells them apart.
    AC::SendAttribution("af_map_completion", {{"af_map_open_gate", locationId}});
}

void AnalyticEvents::LocationCellsCompleted(const std::string& locationId) {
    AC::SendFirebaseAnalytic("all_cells_" + locationId);
    AC::SendAttribution("af_map_completion", {{"af_map_complete", locationId}});
}

// The prefix is spelled out because RateAnalytic adds none.
void AnalyticEvents::KingOfferDiscountShown() { AC::RateAnalytic("plimo_show_kingOffer_discount"); }

void AnalyticEvents::RatePromptOpened() {
    AC::SendFirebaseAnalytic("raiting_Open");
    AC::RateAnalytic("Rate_app_show");
}

void AnalyticEvents::RatePromptClosed() {
    AC::SendFirebaseAnalytic("Rate_app_Close");
    AC::RateAnalytic("Rate_app_Close");
}

void AnalyticEvents::RatePromptSkipped() {
    AC::SendFirebaseAnalytic("Rate_app_Skip");
    AC::RateAnalytic("Rate_app_Skip");
}

void AnalyticEvents::RatingChosen(int stars) {
    AC::RateAnalytic("Rate_click");
    // 3 stars counts as negative, 4 as positive.
    AC::SendFirebaseAnalytic(stars < 4 ? "negative_raiting" : "positive_raiting");
}

void AnalyticEvents::UpdateAvailable(int versionCode) { AC::SendFirebaseAnalytic("update_" + std::to_string(versionCode)); }

// The data itself becomes the event name, after the app prefix.
void AnalyticEvents::NotificationOpened(const std::string& data) { AC::SendFirebaseAnalytic(data); }

}  // namespace platform
