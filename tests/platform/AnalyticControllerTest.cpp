// Analytics: the exact texts each operation and each moment of the game
// sends, the value bands, and the limits that keep events out.
#include "platform/AnalyticController.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AnalyticEvents.h"
#include "platform/AnalyticRanges.h"
#include "platform/AnalyticsSink.h"

namespace {

using platform::AnalyticController;
using platform::AnalyticEvents;
using platform::GAAdAction;
using platform::GAProgressionStatus;

// "service/kind:name" and, when there are any, the parameters as JSON.
std::vector<std::string> Sent() {
    // Flattens the sink into one line per event, in sending order, so a test compares order, count
    // and text at once. An app event without parameters becomes "app/named:plimo_open_shop".
    std::vector<std::string> lines;
    for (const platform::AnalyticsEvent& e : platform::AnalyticsSink::Events()) {
        std::string line = e.service + "/" + e.kind + ":" + e.name;
        // The parameters follow as compact JSON. The expected texts therefore have no spaces
        // between members and list the keys in alphabetical order, such as action, adType,
        // network, placement.
        if (!e.params.empty()) line += " " + e.params.dump();
        lines.push_back(line);
    }
    return lines;
}

class Analytics : public testing::Test {
protected:
    Analytics() {
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        // The user id and the ad network name live in the controller between calls. Without this
        // reset, the name set by one test would replace the "mediation" that the tables expect.
        AnalyticController::ResetForTests();
    }
    ~Analytics() override {
        platform::AnalyticsSink::Clear();
        AnalyticController::ResetForTests();
    }
};

// The expected list is complete and ordered: an extra event fails the row, and an empty list means
// that the call must send nothing.
struct Case {
    const char* what;
    std::function<void()> send;
    std::vector<std::string> expected;
};

// Empties the sink before each row but leaves the controller as it is, so a row that changed a
// setting would affect the rows after it. A mismatch does not stop the loop, and the row's label
// tells which one failed.
void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        platform::AnalyticsSink::Clear();
        c.send();
        EXPECT_EQ(Sent(), c.expected) << c.what;
    }
}

// Rows on both sides of a limit belong together. Complete quiz and Mission_Complete are sent for
// 50 and dropped for 51, and a winning series is sent for 1 but not for 0 or a negative count.
TEST_F(Analytics, EachOperationSendsItsFixedTexts) {
    using AC = AnalyticController;
    // A won match sends stars, coins and questions, a lost one stars alone; 23 stars and 347 coins
    // become "20-25" and "340-350". The last flag changes the star text to "stars multiply". Load
    // times lose their fraction before the band is chosen: 15.9 counts as 15 and gives "15-20",
    // while 16.0 gives "15 plus".
    RunTable({
        {"tutorial step start", [] { AC::SendTutorialStep("3", GAProgressionStatus::Start); },
         {"game/design:tutorial step  3 Start"}},
        {"tutorial step complete", [] { AC::SendTutorialStep("1", GAProgressionStatus::Complete); },
         {"game/design:tutorial step  1 Complete"}},
        {"tutorial complete", [] { AC::TutorialComplete(); },
         {"game/design:Tutorial Complete", "app/named:plimo_tutorial_complete", "attribution/named:af_tutorial_completion"}},
        {"social login", [] { AC::FBlogin("WindowInventory"); }, {"game/design:Facebook logIn WindowInventory"}},
        {"users", [] { AC::SendUsers(4); }, {"game/design:users 4"}},
        {"won match", [] { AC::QuizWinParam(true, 23, 347, 12, false); },
         {"game/design:stars 20-25", "game/design:coins 340-350", "game/design:questions 12"}},
        {"won match with the star catcher", [] { AC::QuizWinParam(true, 3, 9, 7, true); },
         {"game/design:stars multiply 0-5", "game/design:coins 0-10", "game/design:questions 7"}},
        {"lost match: stars only", [] { AC::QuizWinParam(false, 23, 347, 12, false); }, {"game/design:stars 20-25"}},
        {"tutorial play", [] { AC::ClickTutorialButton(); }, {"game/design:tutorial button play"}},
        {"progression start", [] { AC::QuizStatus(GAProgressionStatus::Start); },
         {R"(game/progression:quiz {"code":1,"status":"Start"})"}},
        {"progression fail", [] { AC::QuizStatus(GAProgressionStatus::Fail); },
         {R"(game/progression:quiz {"code":3,"status":"Fail"})"}},
        {"complete game", [] { AC::CompleteGame(50, "Win"); },
         {"game/design:Complete quiz 50", "game/design:Complete quiz 50_Win"}},
        {"complete game above 50", [] { AC::CompleteGame(51, "Win"); }, {}},
        {"rate analytic", [] { AC::RateAnalytic("Rate_click"); }, {"game/design:Rate_click"}},
        {"app event", [] { AC::SendFirebaseAnalytic("open_shop"); }, {"app/named:plimo_open_shop"}},
        {"winning series", [] { AC::WinnerCounter(1); }, {"game/design:Wins series 1"}},
        {"no series", [] { AC::WinnerCounter(0); }, {}},
        {"negative series", [] { AC::WinnerCounter(-2); }, {}},
        {"mission", [] { AC::Mission("Type_Stars"); }, {"game/design:Mission_Type_Stars"}},
        {"mission ads", [] { AC::MissionAds(); }, {"game/design:Mission_ShowAds"}},
        {"complete mission", [] { AC::CompleteMission(50); }, {"game/design:Mission_Complete_50"}},
        {"complete mission above 50", [] { AC::CompleteMission(51); }, {}},
        {"ad shown", [] { AC::SendAdEventShow("BannerAdapter", GAAdAction::Show); },
         {R"(game/ad:show {"action":"show","adType":"rewarded video","network":"mediation","placement":"BannerAdapter"})"}},
        {"load status", [] { AC::SendLoadStatus(0.45f); }, {"game/design:Loading... 45"}},
        {"load status between points", [] { AC::SendLoadStatus(0.455f); }, {"game/design:Loading... 45.5"}},
        {"load timer 15", [] { AC::SendLoadTimer(15.9f); }, {"game/design:Loading_wait 15-20"}},
        {"load timer 16", [] { AC::SendLoadTimer(16.0f); }, {"game/design:Loading_wait 15 plus"}},
        {"load timer 3", [] { AC::SendLoadTimer(3.2f); }, {"game/design:Loading_wait 0-5"}},
        {"attribution", [] { AC::SendAttribution("af_x", {{"k", "v"}}); }, {R"(attribution/named:af_x {"k":"v"})"}},
    });
}

TEST_F(Analytics, LoadProgressPointsAreWholePercentages) {
    // Except for 0.5, 0.75 and 1, these fractions have no exact float value. The text must still
    // be the plain whole number, such as "10" for 0.1, with no tail of decimals. The row with
    // 0.455 in the table above shows that a real half percent is kept.
    for (int percent : {10, 14, 15, 20, 30, 40, 45, 50, 55, 60, 75, 80, 85, 90, 91, 100}) {
        platform::AnalyticsSink::Clear();
        AnalyticController::SendLoadStatus(static_cast<float>(percent) / 100.0f);
        EXPECT_EQ(Sent(), std::vector<std::string>{"game/design:Loading... " + std::to_string(percent)}) << percent;
    }
}

// Converting a float to an int that cannot hold it is undefined in C++, so such readings need
// handling before the conversion. Too large a value lands in the top band, while too small a value
// and NaN land in the lowest.
TEST_F(Analytics, LoadTimerSurvivesReadingsOutsideTheIntegerRange) {
    AnalyticController::SendLoadTimer(1e20f);
    AnalyticController::SendLoadTimer(-1e20f);
    AnalyticController::SendLoadTimer(std::numeric_limits<float>::quiet_NaN());
    // The sink is not cleared between the three calls, so the list has one entry for each, in call
    // order.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"game/design:Loading_wait 15 plus", "game/design:Loading_wait 0-5",
                                                "game/design:Loading_wait 0-5"}));
}

TEST_F(Analytics, TheAdNetworkNameIsASetting) {
    // Only the network field changes compared with the default; the fixture's reset puts the
    // default back for later tests.
    AnalyticController::SetAdNetworkName("house-network");
    AnalyticController::SendAdEventShow("Adapter", GAAdAction::RewardReceived);
    EXPECT_EQ(Sent(), std::vector<std::string>{
        R"(game/ad:reward received {"action":"reward received","adType":"rewarded video","network":"house-network","placement":"Adapter"})"});
}

// The two forms differ in order and in text. The plain form sends the game error first and the
// crash log second; the crash form reverses them and uses the error text, or the message when
// there is none. A user line comes first only for a real id: an empty or blank one adds nothing.
TEST_F(Analytics, ErrorReportsInBothForms) {
    struct ErrorCase {
        const char* what;
        std::string user;
        std::optional<std::string> error;
        bool useCrash;
        std::vector<std::string> expected;
    };
    const std::vector<ErrorCase> cases = {
        {"plain, no user", "", std::nullopt, false,
         {R"(game/error:UpdateHud error {"severity":"critical"})", "crash/log:UpdateHud error"}},
        {"plain, blank user", "  ", std::nullopt, false,
         {R"(game/error:UpdateHud error {"severity":"critical"})", "crash/log:UpdateHud error"}},
        {"plain, signed in", "uid-7", std::nullopt, false,
         {"crash/user:uid-7", R"(game/error:UpdateHud error {"severity":"critical"})", "crash/log:UpdateHud error"}},
        {"crash form carries the error text", "uid-7", std::string("set quiz data timeout"), true,
         {"crash/user:uid-7", "crash/log:set quiz data timeout", R"(game/error:set quiz data timeout {"severity":"critical"})"}},
        {"crash form without an error falls back to the message", "", std::nullopt, true,
         {"crash/log:UpdateHud error", R"(game/error:UpdateHud error {"severity":"critical"})"}},
    };
    for (const ErrorCase& c : cases) {
        platform::AnalyticsSink::Clear();
        // Set in every row, also to an empty string, because the controller keeps the id and
        // "uid-7" would otherwise carry over into the last row.
        AnalyticController::SetUserId(c.user);
        AnalyticController::SendError("UpdateHud error", c.error, c.useCrash);
        EXPECT_EQ(Sent(), c.expected) << c.what;
    }
}

// One moment may fan out to several services, and the order between them is fixed here too. Texts
// are compared letter for letter, so any change of wording or spelling in an event name has to be
// made in these rows as well.
TEST_F(Analytics, MomentsOfTheGameSendTheirEvents) {
    using E = AnalyticEvents;
    // The limit of 50 also applies to events built from several operations. A match won at count 3
    // sends both Complete quiz lines and the progression; one lost at 60 sends only the
    // progression and its app event. Likewise, a mission collected with 51 as its last argument
    // sends the trophies and the type but no Mission_Complete line. An answer is sent twice, with
    // and without its time, so 7 appears in the first text only.
    RunTable({
        {"open shop", [] { E::OpenShop(); }, {"app/named:plimo_open_shop"}},
        {"match won", [] { E::MatchEnded(true, 3); },
         {"game/design:Complete quiz 3", "game/design:Complete quiz 3_Win",
          R"(game/progression:quiz {"code":2,"status":"Complete"})", "app/named:plimo_GAProgressionStatus.Complete"}},
        {"match lost after 50", [] { E::MatchEnded(false, 60); },
         {R"(game/progression:quiz {"code":3,"status":"Fail"})", "app/named:plimo_GAProgressionStatus.Fail"}},
        {"energy ticket", [] { E::EnergyBonusResult(false); }, {"game/design:energy_bonus_lost"}},
        {"answered", [] { E::QuestionAnswered(2, 5, true, 7); },
         {"game/design:quiz_2_question_5_answer_rigth_time_7", "game/design:quiz_2_question_5_answer_rigth"}},
        {"answered wrong", [] { E::QuestionAnswered(1, 0, false, 0); },
         {"game/design:quiz_1_question_0_answer_wrong_time_0", "game/design:quiz_1_question_0_answer_wrong"}},
        {"skipped", [] { E::QuestionSkipped(4, 9); }, {"game/design:quiz_4_question_9_skip"}},
        {"no ads", [] { E::NoAds(); }, {"game/design:no_ads"}},
        {"watched ads", [] { E::WatchedAds(12); }, {"game/design:watched_ads_12"}},
        {"ad rewarded", [] { E::AdRewarded("A"); },
         {R"(game/ad:reward received {"action":"reward received","adType":"rewarded video","network":"mediation","placement":"A"})",
          "attribution/named:rewarded_video"}},
        {"mission collected", [] { E::MissionCollected(6, "Stars", 51); },
         {"game/design:Mission_Trophies_6", "game/design:Mission_Type_Stars"}},
        {"upgrade multiplier", [] { E::StarCatcherUpgrade(true, 2); }, {"game/design:Mission_Upgrade_Multiplier_2"}},
        {"upgrade duration", [] { E::StarCatcherUpgrade(false, 1); }, {"game/design:Mission_Upgrade_Duration_1"}},
        {"star catcher", [] { E::StarCatcherUsed(3); }, {"game/design:use_Stars_Catcher_3"}},
        {"gate", [] { E::MapGateOpened("MapLocation_2"); },
         {"app/named:plimo_map_gateMapLocation_2", R"(attribution/named:af_map_completion {"af_map_open_gate":"MapLocation_2"})"}},
        {"cells", [] { E::LocationCellsCompleted("MapLocation_1"); },
         {"app/named:plimo_all_cells_MapLocation_1", R"(attribution/named:af_map_completion {"af_map_complete":"MapLocation_1"})"}},
        {"king offer", [] { E::KingOfferDiscountShown(); }, {"game/design:plimo_show_kingOffer_discount"}},
        {"rate open", [] { E::RatePromptOpened(); }, {"app/named:plimo_raiting_Open", "game/design:Rate_app_show"}},
        {"rate close", [] { E::RatePromptClosed(); }, {"app/named:plimo_Rate_app_Close", "game/design:Rate_app_Close"}},
        {"rate skip", [] { E::RatePromptSkipped(); }, {"app/named:plimo_Rate_app_Skip", "game/design:Rate_app_Skip"}},
        {"two stars", [] { E::RatingChosen(2); }, {"game/design:Rate_click", "app/named:plimo_negative_raiting"}},
        {"four stars", [] { E::RatingChosen(4); }, {"game/design:Rate_click", "app/named:plimo_positive_raiting"}},
        {"update", [] { E::UpdateAvailable(131); }, {"app/named:plimo_update_131"}},
        {"notification", [] { E::NotificationOpened("energy"); }, {"app/named:plimo_energy"}},
    });
}

// Checks the bands directly, without the controller. Stars come in steps of 5 and coins in steps
// of 10, with the lower bound included: 5 stars give "5-10", and 9 coins still give "0-10".
// Negative values fall into the lowest band.
TEST(AnalyticRanges, Bands) {
    struct Band {
        int value;
        const char* stars;
        const char* coins;
        // Agrees with the star bands up to 15, which still gives "15-20"; from 16 on there is a
        // single open band.
        const char* load;
    };
    // The last row is the largest int. Its upper bounds end in 650 and no longer fit an int, so
    // the bound has to be computed in a wider type.
    const Band bands[] = {
        {-3, "0-5", "0-10", "0-5"},      {0, "0-5", "0-10", "0-5"},       {3, "0-5", "0-10", "0-5"},
        {4, "0-5", "0-10", "0-5"},       {5, "5-10", "0-10", "5-10"},     {9, "5-10", "0-10", "5-10"},
        {10, "10-15", "10-20", "10-15"}, {14, "10-15", "10-20", "10-15"}, {15, "15-20", "10-20", "15-20"},
        {16, "15-20", "10-20", "15 plus"}, {23, "20-25", "20-30", "15 plus"}, {347, "345-350", "340-350", "15 plus"},
        {2147483647, "2147483645-2147483650", "2147483640-2147483650", "15 plus"},
    };
    // The value is added to each message, because the expected band alone would not tell which row
    // failed.
    for (const Band& b : bands) {
        EXPECT_EQ(platform::AnalyticRanges::Stars(b.value), b.stars) << b.value;
        EXPECT_EQ(platform::AnalyticRanges::Coins(b.value), b.coins) << b.value;
        EXPECT_EQ(platform::AnalyticRanges::LoadTimer(b.value), b.load) << b.value;
    }
}

}  // namespace
