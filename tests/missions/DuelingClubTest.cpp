// The dueling club: task creation from its draws, the player's reports, the
// rival's progress on the server clock, the coin steps, prize and loss.
#include <gtest/gtest.h>

#include "MissionsTestSupport.h"
#include "missions/DuelingClubController.h"
#include "missions/Registration.h"
#include "missions/WindowDuelingClub.h"
#include "persistence/SaveController.h"
#include "ui/WindowController.h"

namespace {

using missions::DuelingClubController;
using persistence::DuelTypeTask;
using persistence::SaveController;

// The tests fix the draws through Start(), move the server clock by a chosen share of the task's
// duration and then call UpdateTaskValue(), which works out the rival's result and settles the
// task. The numbers they expect follow from two relations: Count is the matches played times c,
// and the duration is (0.9 + r) times the seconds per unit times Count.
class DuelingClubTest : public missions_test::MissionsTest {
protected:
    static DuelingClubController& Duel() { return *DuelingClubController::Instance(); }
    // The number of matches scales the target, so a test calls this before Start(). 5 matches with
    // c = 2 give Count 10.
    static void PlayMatches(int n) {
        for (int i = 0; i < n; ++i) SaveController::QuizCounter();
    }
    // A task of type index `b` with r, c as drawn.
    void Start(int b, float r, int c, int minutes = 10) {
        // Draw takes the minutes first, while this helper puts them last so that they can default
        // to 10.
        Duel().CreateTask(DuelingClubController::Draw{minutes, b, r, c});
    }
};

// MakeTask() is called directly with start time 1000 and 5 matches, so neither the clock nor the
// save matters. With r = 0.5 the factor is 1.4: Stars gives 1.4 * 120 * 10 = 1680 seconds and an
// EndTime of 2680.
TEST_F(DuelingClubTest, TheDrawsMakeTheTaskTypeTargetAndEndTime) {
    struct Case {
        int b;
        DuelTypeTask type;
        int secondsPerUnit;
    };
    for (const Case c : {Case{0, DuelTypeTask::CorrectAnswer, 30}, Case{1, DuelTypeTask::Stars, 120},
                         Case{2, DuelTypeTask::Winners, 600}, Case{3, DuelTypeTask::Coins, 600},
                         Case{4, DuelTypeTask::GamesCount, 120}}) {
        const auto task = DuelingClubController::MakeTask({5, c.b, 0.5f, 2}, 1000, 5);
        EXPECT_EQ(task._DuelTypeTask, c.type) << c.b;
        EXPECT_EQ(task.Count, 10) << c.b;
        EXPECT_TRUE(task.isStart);
        EXPECT_EQ(task.EndTime, 1000 + static_cast<int>(1.4 * c.secondsPerUnit * 10)) << c.b;
        // Fatal on purpose, because the next lines index the first reward.
        ASSERT_EQ(task._duelReward.size(), 1u);
        EXPECT_EQ(task._duelReward[0].bonus, persistence::bonuses::Coins);
        EXPECT_EQ(static_cast<int>(task._duelReward[0].quantity), 100);
    }
}

TEST_F(DuelingClubTest, WithNoMatchesPlayedTheTaskIsDroppedAtTheFirstSettle) {
    // No draw is passed, and none is needed: with zero matches, Count is 0 whatever multiplier
    // comes up.
    Duel().CreateTask();
    ASSERT_TRUE(DuelingClubController::CurrentTask().has_value());
    EXPECT_EQ(DuelingClubController::CurrentTask()->Count, 0);
    const int coins = SaveController::GetCoins();
    Duel().UpdateTaskValue();
    EXPECT_FALSE(DuelingClubController::CurrentTask().has_value());
    EXPECT_EQ(SaveController::GetCoins(), coins) << "no prize";
    EXPECT_EQ(Duel().Online, -1.0f);
}

TEST_F(DuelingClubTest, AfterARestartTheRivalAdvancesWithTheClock) {
    PlayMatches(5);
    Start(2, 0.0f, 2);  // Winners, Count 10
    // Taken by value, so the times stay readable after Restart() has dropped the controller's
    // state.
    const auto task = *DuelingClubController::CurrentTask();
    // 0.9 * 600 * 10 = 5400 seconds.
    EXPECT_EQ(task.EndTime, task.StartTime + 5400);
    Restart();
    Duel().Init();
    // -1 marks a rival without a limit of online minutes, so it follows the clock alone.
    EXPECT_EQ(Duel().Online, -1.0f);
    // Half of the 5400 seconds, so the rival should have 5 of 10.
    server.Advance(2700);
    Duel().UpdateTaskValue();
    EXPECT_EQ(Duel().BotResult(), 5);
    EXPECT_TRUE(DuelingClubController::CurrentTask().has_value());
}

TEST_F(DuelingClubTest, WithinOneRunTheRivalStopsAfterItsOnlineMinutes) {
    PlayMatches(5);
    Start(2, 0.0f, 2, 5);  // Winners, Count 10, 5 minutes online
    // 240 seconds lie inside the 5 online minutes, which are 300 seconds, so the rival still moves
    // here.
    server.Advance(240);
    Duel().UpdateTaskValue();
    EXPECT_EQ(Duel().BotResult(), 0);  // 240 / 5400 of 10, rounded
    // The clock now stands at 5640 seconds, past the task's end at 5400. The task still stays
    // open, because the rival's online minutes ran out first.
    server.Advance(5400);
    Duel().UpdateTaskValue();
    EXPECT_TRUE(DuelingClubController::CurrentTask().has_value()) << "past its minutes the rival waits";
    EXPECT_EQ(Duel().BotResult(), 0);
}

TEST_F(DuelingClubTest, ReportsCountOnlyForTheirTypeAndAWinPaysTheCoins) {
    PlayMatches(1);
    Start(3, 0.0f, 3);  // Coins, Count 3
    Duel().UpdateTaskValue(DuelTypeTask::Stars, 5);
    EXPECT_EQ(DuelingClubController::CurrentTask()->CurrentCount, 0) << "stars do not count for a coins task";
    Duel().ReportMatchEnd(false, 4, 50);
    EXPECT_EQ(DuelingClubController::CurrentTask()->CurrentCount, 0) << "coins count only after a win";
    Duel().ReportMatchEnd(true, 4, 50);
    EXPECT_EQ(DuelingClubController::CurrentTask()->CurrentCount, 50);
    // Read after the win is reported, so the difference below is the prize alone. The 50 coins
    // already exceed the target of 3, yet the task stays open until UpdateTaskValue() settles it.
    const int coins = SaveController::GetCoins();
    Duel().UpdateTaskValue();
    EXPECT_FALSE(DuelingClubController::CurrentTask().has_value());
    EXPECT_EQ(SaveController::GetCoins(), coins + 100);
}

TEST_F(DuelingClubTest, TheRivalsCoinsMoveInStepsAndItWinsAtTheEnd) {
    PlayMatches(20);
    Start(3, 0.1f, 10);  // Coins, Count 200, end after 1.0 * 600 * 200 s
    // Start() gave the rival 10 online minutes. The advances below are longer than that, so the
    // limit is lifted first.
    Duel().Online = -1.0f;  // as after a restart: the rival follows the clock
    const auto task = *DuelingClubController::CurrentTask();
    const int step = Duel().CurrentCoinsCoff();
    EXPECT_GE(step, 10);
    // A little progress, below one coin step: the shown result stays.
    server.Advance(static_cast<double>(task.EndTime - task.StartTime) * (step - 1) / 200.0);
    Duel().UpdateTaskValue();
    EXPECT_EQ(Duel().BotResult(), 0);
    EXPECT_EQ(DuelingClubController::CurrentTask()->PreviusResult, 0);
    // Adds time for 100 more coins, which is at least one full step. The shown result moves, and
    // PreviusResult takes the same value.
    server.Advance(static_cast<double>(task.EndTime - task.StartTime) * 100.0 / 200.0);
    Duel().UpdateTaskValue();
    EXPECT_GE(Duel().BotResult(), 100);
    EXPECT_EQ(DuelingClubController::CurrentTask()->PreviusResult, Duel().BotResult());
    // A further full duration puts the clock beyond EndTime, while the player has reported
    // nothing.
    server.Advance(static_cast<double>(task.EndTime - task.StartTime));
    Duel().UpdateTaskValue();
    EXPECT_FALSE(DuelingClubController::CurrentTask().has_value()) << "the rival got there first";
}

TEST_F(DuelingClubTest, TheWindowStartsATaskAndShowsBothProgresses) {
    ui::WindowController* registry = ui::WindowController::Instance();
    // The behaviours have to be registered before Init(), or the component lookup below would have
    // nothing to find.
    missions::RegisterBehaviours(registry->Builder());
    registry->Init();
    ui::UIWindow* window = registry->GetWindow(missions::WindowDuelingClub::kWindowId);
    auto* club = window->GetGameObject().GetComponent<missions::WindowDuelingClub>();
    ASSERT_NE(club, nullptr);
    // Some matches are needed for a target above 0; Search() draws the rest itself. The checks
    // therefore compare with the Count read back from the task, not with a fixed number.
    PlayMatches(3);
    club->Open();
    RunSeconds(1);
    EXPECT_EQ(window->GetWidgetById("Button:Search:Duel")->CurrentActiveState, "visible");
    club->Search();
    ASSERT_TRUE(DuelingClubController::CurrentTask().has_value());
    const auto task = *DuelingClubController::CurrentTask();
    EXPECT_EQ(window->GetTextByName("Text:DuelingClub:Player")->text, "0/" + std::to_string(task.Count));
    EXPECT_EQ(window->GetWidgetById("Button:Search:Duel")->CurrentActiveState, "hidden");
    EXPECT_NE(window->GetTextByName("Text:DuelingClub:Task")->text.find(std::to_string(task.Count)), std::string::npos);
    club->ExitAction();
    // Closing takes some frames, so time has to run before the window is checked as inactive.
    RunSeconds(1);
    EXPECT_FALSE(window->IsActivateWindow());
}

}  // namespace
