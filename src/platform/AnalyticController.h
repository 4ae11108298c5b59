// The game's one door to the analytics services.
//
// Static operations that build the fixed event texts the dashboards read
// and hand them to the services' stand-in (AnalyticsSink): the game-analytics
// service ("game": design, progression, ad and error events), the
// app-analytics service ("app": named events, always prefixed "plimo_"),
// the install-attribution service ("attribution": named events with
// optional parameters) and the crash reporter ("crash": user id and logs).
// Every subsystem calls these; the multi-event moments of the game are
// gathered in AnalyticEvents. Nothing here decides *when* an event is due,
// except the few fixed limits of the operations themselves (match and
// mission counts above 50, a winning series of 0). Thread-safe; the game
// calls it from the main thread, error reports may come from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Progression statuses of the game-analytics service (fixed numbers).
enum class GAProgressionStatus : int { Start = 1, Complete = 2, Fail = 3 };
// "Start", "Complete" or "Fail".
const char* GAProgressionStatusName(GAProgressionStatus status);

// Ad actions reported with ad events.
enum class GAAdAction : int { Show = 1, RewardReceived = 2 };
// "show" or "reward received".
const char* GAAdActionName(GAAdAction action);

class AnalyticController {
public:
    AnalyticController() = delete;

    // Prefix of every app-analytics event name.
    static constexpr std::string_view kAppPrefix = "plimo_";
    // Ad type reported with every ad event.
    static constexpr std::string_view kAdType = "rewarded video";
    // Progression name of match events.
    static constexpr std::string_view kQuizProgression = "quiz";

    // Design event "tutorial step  <step> <Start|Complete>" (two spaces).
    static void SendTutorialStep(const std::string& step, GAProgressionStatus status);
    // "Tutorial Complete" (design), "plimo_tutorial_complete" (app),
    // "af_tutorial_completion" (attribution).
    static void TutorialComplete();
    // Design event "Facebook logIn <where>".
    static void FBlogin(const std::string& where);
    // Design event "users <users>".
    static void SendUsers(int users);
    // Design "stars multiply <range>" when isActivateBonus, else
    // "stars <range>"; on a win also "coins <range>" and
    // "questions <currentQuestion>".
    static void QuizWinParam(bool isWin, int stars, int coins, int currentQuestion, bool isActivateBonus);
    // Design event "tutorial button play".
    static void ClickTutorialButton();
    // Progression event of the match ("quiz") with the status.
    static void QuizStatus(GAProgressionStatus status);
    // Only while currentGame <= 50: design "Complete quiz <n>" and
    // "Complete quiz <n>_<status>".
    static void CompleteGame(int currentGame, const std::string& status);
    // Design event named exactly `status`.
    static void RateAnalytic(const std::string& status);
    // Reports an error. With useCrash false: a critical error event carrying
    // `message`, and a crash-reporter log of a new error with `message`.
    // With useCrash true: the crash reporter logs `error` and a critical
    // error event carries `error`'s full text (the message when none given).
    // The signed-in user id, when set, goes to the crash reporter first.
    static void SendError(std::string_view message, std::optional<std::string> error = std::nullopt,
                          bool useCrash = false);
    // App event "plimo_<message>".
    static void SendFirebaseAnalytic(const std::string& message);
    // Only when win > 0: design event "Wins series <win>".
    static void WinnerCounter(int win);
    // Design event "Mission_<message>".
    static void Mission(const std::string& message);
    // Design event "Mission_ShowAds".
    static void MissionAds();
    // Only while count <= 50: design event "Mission_Complete_<count>".
    static void CompleteMission(int count);
    // Ad event: the action, ad type "rewarded video", the ad network's name
    // (SetAdNetworkName) and longId as the placement.
    static void SendAdEventShow(const std::string& longId, GAAdAction action);
    // Design event "Loading... <f x 100>" (45 for 0.45, to four decimals).
    static void SendLoadStatus(float f);
    // The percentage of a fraction in its shortest text, to four decimals,
    // so that a fraction with no exact binary form still reads as it was
    // meant (0.15f gives "15", not "15.000001"; 0.455f gives "45.5"). The
    // load-status event and the loading screen's text both use it.
    [[nodiscard]] static std::string PercentText(float fraction);
    // Design event "Loading_wait <load-time range of f truncated>".
    static void SendLoadTimer(float f);
    // Attribution event `name` with its parameters (may be none).
    static void SendAttribution(const std::string& name, const std::map<std::string, std::string>& params = {});

    // The signed-in user id that error reports carry (empty: none).
    static void SetUserId(std::string userId);
    // The ad network's name sent with ad events (a setting; see
    // kDefaultAdNetwork).
    static void SetAdNetworkName(std::string name);
    [[nodiscard]] static std::string AdNetworkName();
    static constexpr std::string_view kDefaultAdNetwork = "mediation";

    // Tests: forgets the user id and restores the default ad network.
    static void ResetForTests();
};

}  // namespace platform
