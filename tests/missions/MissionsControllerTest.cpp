// The missions controller: the first missions, generation, counting through
// the match's messages, collection, the rest and its replacement, the star
// catcher's start and the star multiplier.
#include <gtest/gtest.h>

#include <set>

#include "MissionsTestSupport.h"
#include "economy/TimerManager.h"
#include "missions/MatchReports.h"
#include "missions/MissionBase.h"
#include "missions/UpdateMissionData.h"
#include "persistence/SaveController.h"

namespace {

using missions::MatchReports;
using missions::MissionsController;
using persistence::MissionType;
using persistence::SaveController;
using persistence::SaveMission;

// Builds a saved mission with a fixed reward of 100 coins. The same subKind goes into all four
// sub-kind fields, so a caller passes one number whatever the mission type. The index also makes
// the LocalizeID, so 21 gives test_21.
SaveMission Mission(MissionType type, int subKind, int goal, int second, int trophies, int index) {
    SaveMission m;
    m._MissionType = type;
    m.LocalizeID = "test_" + std::to_string(index);
    m.Targets = {goal, second};
    m._CorrectType = m._MissionsBonus = m._collectType = m._quizStatus = subKind;
    persistence::RewardParams coins;
    coins.bonus = persistence::bonuses::Coins;
    coins.quantity = 100;
    m.rewards = {coins};
    m.Trophies.bonus = persistence::bonuses::Trophies;
    m.Trophies.quantity = trophies;
    m.Index = index;
    return m;
}

class MissionsControllerTest : public missions_test::MissionsTest {
protected:
    // Replaces the saved missions and loads them.
    void Put(const std::vector<SaveMission>& list) {
        // The save has to be written before Init, which builds the live missions from it. The
        // reset between them drops the loaded state, so that a load takes place even in a test
        // whose missions were loaded before.
        persistence::UserMissions u;
        u._Missions = list;
        SaveController::SetMissions(u);
        Missions().ResetLoadedForTests();
        Missions().Init();
    }
    static std::set<int> Indices() {
        std::set<int> s;
        for (auto* m : Missions().GetCurrentMission()) s.insert(m->GetIndex());
        return s;
    }
};

TEST_F(MissionsControllerTest, AFreshGameHasTheThreeFirstMissions) {
    Missions().Init();
    const auto list = Missions().GetCurrentMission();
    ASSERT_EQ(list.size(), 3u);
    struct Expected {
        MissionType type;
        const char* id;
        int goal;
        persistence::bonuses reward;
        int amount;
        int trophies;
        int index;
    };
    // The order matters, since entry i is compared with slot i. The index column is the mission's
    // place in the pool, which is not the slot: slot 0 holds 21.
    const Expected expected[] = {
        {MissionType::QuizStatus, "quizComplete_accumulate", 5, persistence::bonuses::Energy, 5, 7, 21},
        {MissionType::CorrectAnswer, "answersCorrect_accumulate", 50, persistence::bonuses::Immunity, 3, 10, 0},
        {MissionType::Collect, "quizPrizes_stars_accumulate", 150, persistence::bonuses::FiftyFifty, 4, 13, 18},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(list[i]->GetMissionType(), e.type) << i;
        EXPECT_EQ(list[i]->GetLocalizeID(), e.id) << i;
        EXPECT_EQ(list[i]->GetTaskCount(), (std::vector<int>{e.goal, 0})) << i;
        EXPECT_EQ(list[i]->GetCurrent(), 0) << i;
        ASSERT_EQ(list[i]->GetReward().size(), 1u) << i;
        EXPECT_EQ(list[i]->GetReward()[0].bonus, e.reward) << i;
        EXPECT_EQ(static_cast<int>(list[i]->GetReward()[0].quantity), e.amount) << i;
        EXPECT_EQ(static_cast<int>(list[i]->GetTroffey().quantity), e.trophies) << i;
        EXPECT_EQ(list[i]->GetIndex(), e.index) << i;
    }
    ASSERT_TRUE(SaveController::GetMissions().has_value());
    EXPECT_EQ(SaveController::GetMissions()->_Missions.size(), 3u);
}

TEST_F(MissionsControllerTest, NothingLoadsOrCountsWithoutTheServerClock) {
    // The false argument starts the game without the server clock. Init then leaves nothing
    // loaded, and the match reported below must neither create missions nor write a save.
    NewGame(false);
    Missions().Init();
    EXPECT_FALSE(Missions().CanView());
    MatchReports::MatchEnd(Match(true), 10, 100);
    EXPECT_TRUE(Missions().GetCurrentMission().empty());
    EXPECT_FALSE(SaveController::GetMissions().has_value());
}

TEST(MissionsGeneration, TargetValuesRoundToTheStepWithHalvesToEven) {
    struct Case {
        int value, step, expected;
    };
    // The quotient is rounded and then multiplied back. 20 / 8 is 2.5, which goes to the even 2
    // and gives 16, while 12 / 8 is 1.5 and also goes to 2. 23 / 5 is 4.6 and gives 25. Negative
    // values follow the same rule, -1.5 going to -2. A step of 0 returns the value unrounded.
    for (const Case c : {Case{20, 8, 16}, Case{12, 8, 16}, Case{24, 8, 24}, Case{7, 0, 7}, Case{23, 5, 25},
                         Case{22, 5, 20}, Case{-12, 8, -16}})
        EXPECT_EQ(MissionsController::GetTargetValue(c.value, c.step), c.expected) << c.value << "/" << c.step;
}

TEST(MissionsGeneration, AHarderGoalScalesTheSecondValueRewardAndTrophies) {
    SaveMission entry;
    entry._MissionType = MissionType::CorrectAnswer;
    // The first range is the goal, 10 to 31 in steps of 5, and the second is the second value, 1
    // to 3 without a step.
    entry.MinMax = {{{10, 31}, 5}, {{1, 3}, 0}};
    persistence::RewardParams coins, stars;
    coins.bonus = persistence::bonuses::Coins;
    coins.MinMax = {100, 300};
    stars.bonus = persistence::bonuses::Stars;
    stars.MinMax = {5, 15};
    entry.rewards = {coins, stars};
    entry.TroffeiMinMax = {2, 6};
    entry.Targets = {99, 99};

    // The drawn goal 23 is rounded to 25 first, and its place in the range, (25 - 10) / (31 - 10)
    // = 0.714, scales the rest. The second value is 1 + 2 * 0.714 = 2.43, so 2; the coins are 100
    // + 200 * 0.714 = 242.9, so 243; the trophies are 2 + 4 * 0.714 = 4.86, so 5.
    const SaveMission withCoins = MissionsController::MakeMission(entry, 4, 23, 0);
    EXPECT_EQ(withCoins.Targets, (std::vector<int>{25, 2}));
    ASSERT_EQ(withCoins.rewards.size(), 1u);
    EXPECT_EQ(withCoins.rewards[0].bonus, persistence::bonuses::Coins);
    EXPECT_EQ(static_cast<int>(withCoins.rewards[0].quantity), 243);
    EXPECT_EQ(withCoins.Trophies.bonus, persistence::bonuses::Trophies);
    EXPECT_EQ(static_cast<int>(withCoins.Trophies.quantity), 5);
    EXPECT_EQ(withCoins.Index, 4);
    // The last argument selects which of the entry's rewards is kept: 1 takes the stars, and 5 +
    // 10 * 0.714 = 12.14 gives 12.
    const SaveMission withStars = MissionsController::MakeMission(entry, 4, 23, 1);
    EXPECT_EQ(static_cast<int>(withStars.rewards[0].quantity), 12);

    // An entry needs both ranges and at least one reward. Lacking either, it throws instead of
    // yielding an incomplete mission.
    SaveMission broken = entry;
    broken.MinMax.pop_back();
    EXPECT_THROW((void)MissionsController::MakeMission(broken, 1, 20, 0), std::invalid_argument);
    broken = entry;
    broken.rewards.clear();
    EXPECT_THROW((void)MissionsController::MakeMission(broken, 1, 20, 0), std::invalid_argument);
}

TEST_F(MissionsControllerTest, GenerationWithAFixedSeedDrawsDistinctFreePoolEntries) {
    Missions().Init();
    // Seeding inside the lambda makes both draws use the same random sequence. They can agree only
    // if the missions left by the first draw do not count as taken in the second, so a full draw
    // has to start from an empty list.
    auto draw = [&] {
        engine::Random::Seed(42);
        Missions().CreateTask(3, true, false, 0);
        std::vector<SaveMission> saves;
        for (auto* m : Missions().GetCurrentMission()) saves.push_back(m->GetSave());
        return saves;
    };
    const std::vector<SaveMission> first = draw();
    const std::vector<SaveMission> again = draw();
    ASSERT_EQ(first.size(), 3u);
    const auto pool = persistence::Misc::GetMissions();
    std::set<int> seen;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].Index, again[i].Index);
        EXPECT_EQ(first[i].Targets, again[i].Targets);
        seen.insert(first[i].Index);
        const SaveMission& entry = pool->missions.at(static_cast<std::size_t>(first[i].Index));
        EXPECT_EQ(first[i].LocalizeID, entry.LocalizeID);
        // Rounding to a step can take the goal below the range's start, by less than one step.
        // With a start of 10 and a step of 8, 10 / 8 is 1.25 and gives 8.
        EXPECT_GE(first[i].Targets[0], entry.MinMax[0].Target.x - entry.MinMax[0].Step);
        EXPECT_LE(first[i].Targets[0], entry.MinMax[0].Target.y);
    }
    EXPECT_EQ(seen.size(), 3u);
    // One more into slot 1: never an entry a current mission holds.
    for (int round = 0; round < 20; ++round) {
        // The set is taken before the draw and so includes slot 1's own old index. A replacement
        // therefore differs from the mission it replaces as well as from its neighbours.
        const std::set<int> before = Indices();
        const int slot0 = Slot(0).GetIndex();
        const int slot1 = Slot(1).GetIndex();
        Missions().CreateTask(1, false, true, 1);
        EXPECT_EQ(Slot(0).GetIndex(), slot0);
        EXPECT_EQ(before.count(Slot(1).GetIndex()), 0u) << "drew " << Slot(1).GetIndex() << " over " << slot1;
    }
}

TEST_F(MissionsControllerTest, APoolWithoutAFreeEntryIsLoggedAndGenerationStops) {
    economy_test::LogCapture log;
    nlohmann::json pool = nlohmann::json::parse(R"({"missions":[
        {"_MissionType":4,"LocalizeID":"quizComplete_accumulate","_quizStatus":0,
         "MinMax":[{"Target":{"x":5,"y":10},"Step":0},{"Target":{"x":0,"y":0},"Step":0}],
         "TroffeiMinMax":{"x":3,"y":6},"rewards":[{"bonus":3,"MinMax":{"x":100,"y":200}}]}]})");
    WriteResource("MissionsSettings", pool);
    Missions().Init();
    Missions().CreateTask(3, true, false, 0);
    // Three missions are asked for and one comes. The first missions from Init are gone too: a
    // full generation discards the old list and does not put it back when the pool runs dry.
    EXPECT_EQ(Missions().GetCurrentMission().size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no free position"));
}

TEST_F(MissionsControllerTest, FiveMatchesCompleteTheFirstMissionAndCollectingItBringsTheTicketMission) {
    Missions().Init();
    for (int i = 0; i < 4; ++i) MatchReports::MatchEnd(Match(false), 3, 0);
    EXPECT_EQ(Slot(0).GetCurrent(), 4);
    EXPECT_FALSE(Missions().IsCompleteMissions());
    MatchReports::MatchEnd(Match(false), 3, 0);
    EXPECT_TRUE(Slot(0).IsComplete());
    EXPECT_TRUE(Missions().IsCompleteMission());
    EXPECT_EQ(Slot(2).GetCurrent(), 15) << "stars of lost matches count";
    MatchReports::MatchEnd(Match(false), 3, 0);
    EXPECT_EQ(Slot(0).GetCurrent(), 5) << "a complete mission stops counting";

    Slot(0).Complete();
    EXPECT_TRUE(Slot(0).isGive());
    auto& collected = dynamic_cast<missions::MissionBase&>(Slot(0));
    EXPECT_EQ(collected.GetRestoreTime(), Now() + 8 * 3600);
    EXPECT_TRUE(Manager().HasSubscribe(collected));
    EXPECT_EQ(SaveController::GetTrophies(), 7);
    EXPECT_EQ(SaveController::GetCompleteMissions(), 1);
    // The mission still has its full count, but once collected it no longer counts as one waiting
    // for collection.
    EXPECT_FALSE(Missions().IsCompleteMissions());
    Slot(0).Complete();
    EXPECT_EQ(SaveController::GetTrophies(), 7) << "a collected mission pays once";

    // Delete ends the rest and puts a new mission into the same slot. After the first collection
    // that is the fixed ticket mission, index 12, not a random draw.
    Slot(0).Delete();
    EXPECT_FALSE(Manager().HasSubscribe(collected)) << "the rest's countdown stops";
    EXPECT_EQ(Slot(0).GetLocalizeID(), "useBonuses_ticket_accumulate");
    EXPECT_EQ(Slot(0).GetMissionType(), MissionType::UseBonusses);
    EXPECT_EQ(Slot(0).GetIndex(), 12);
    EXPECT_EQ(Slot(0).GetTaskCount(), (std::vector<int>{10, 0}));
    EXPECT_EQ(static_cast<int>(Slot(0).GetReward().at(0).quantity), 3);
    EXPECT_EQ(static_cast<int>(Slot(0).GetTroffey().quantity), 9);
    EXPECT_EQ(SaveController::GetMissions()->_Missions.at(0).Index, 12) << "saved";

    // The next collection is replaced by a random entry no current mission holds.
    Slot(1).ForceComplete();
    // ForceComplete fills the goal without matches and Complete then collects the reward. The
    // indices are read before Delete, because the old mission's own index must be excluded as
    // well.
    Slot(1).Complete();
    const std::set<int> before = Indices();
    Slot(1).Delete();
    EXPECT_EQ(before.count(Slot(1).GetIndex()), 0u);
    EXPECT_EQ(Slot(0).GetIndex(), 12);
    EXPECT_EQ(Slot(2).GetIndex(), 18);
}

TEST_F(MissionsControllerTest, ARestSurvivesARestartAndIsOverAfterTenHours) {
    Missions().Init();
    Slot(1).ForceComplete();
    Slot(1).Complete();
    const int end = dynamic_cast<missions::MissionBase&>(Slot(1)).GetRestoreTime();
    Restart();
    // Ten hours is past the eight-hour rest, so Init loads a rest that has already ended. It must
    // stay in its slot as collected, with the saved end unchanged, and not be replaced during
    // loading.
    server.Advance(10 * 3600);
    Missions().Init();
    auto& rest = dynamic_cast<missions::MissionBase&>(Slot(1));
    EXPECT_TRUE(rest.isGive());
    EXPECT_EQ(rest.GetRestoreTime(), end);
    EXPECT_TRUE(Manager().HasSubscribe(rest));
    // The reload recomputes the countdown from the server clock. The end lies two hours back, so
    // the timer is below zero.
    Manager().ForceReload();
    EXPECT_LT(rest.GetTimer(), 0.0f);
}

TEST_F(MissionsControllerTest, TrophiesStartAStarPeriodAndASecondPortionExtendsIt) {
    Put({Mission(MissionType::QuizStatus, 0, 1, 0, 3, 21), Mission(MissionType::QuizStatus, 1, 1, 0, 10, 22),
         Mission(MissionType::Collect, 1, 1, 0, 4, 18)});
    int starts = 0;
    Missions().SetViewStartTimer([&] { ++starts; });
    // 9 is one short of the 10 a period costs. Collecting adds 3, which makes 12; 10 are spent and
    // 2 remain.
    SaveController::UpdateTrophies(9);
    Slot(0).ForceComplete();
    Slot(0).Complete();
    EXPECT_EQ(SaveController::GetTrophies(), 2);
    const int firstEnd = SaveController::GetTimerMultiplierStarsTimer();
    EXPECT_EQ(firstEnd, Now() + 2 * 3600);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(Manager().HasSubscribe(Missions().Multiplier()));

    // 2 + 10 = 12: one portion is spent, the new period follows the first.
    Slot(1).ForceComplete();
    Slot(1).Complete();
    EXPECT_EQ(SaveController::GetTrophies(), 2);
    EXPECT_EQ(SaveController::GetTimerMultiplierStarsTimer(), firstEnd + 2 * 3600);
    EXPECT_EQ(starts, 2);

    // The duration upgrade doubles the next period.
    SaveController::UpgradeDuration(5);  // beyond the last step: the last step
    // 2 + 6 = 8 is not enough yet. The 4 of the third mission make 12 and buy a period of 2 hours
    // times the step's 2, so the end moves on by 4 hours, to 6 hours after the first end.
    SaveController::UpdateTrophies(6);
    Slot(2).ForceComplete();
    Slot(2).Complete();
    EXPECT_EQ(SaveController::GetTimerMultiplierStarsTimer(), firstEnd + 2 * 3600 + 2 * 2 * 3600);
}

TEST_F(MissionsControllerTest, TheStarMultiplierCountsWhileItsPeriodRuns) {
    Missions().Init();
    EXPECT_EQ(MissionsController::StarMultiplier(), 1);
    SaveController::UpgradeMultiplier(1);
    // The balance is set directly, with no collection to look at it, so the test calls
    // CheckTrophies itself to start the period.
    SaveController::UpdateTrophies(10);
    Missions().CheckTrophies();
    EXPECT_TRUE(MissionsController::IsMultiplierRunning());
    EXPECT_EQ(MissionsController::StarMultiplier(), 2);
    SaveController::UpgradeMultiplier(9);
    EXPECT_EQ(MissionsController::StarMultiplier(), 3) << "an index past the last step counts as the last";

    // The period runs out on the frame clock: the saved end becomes -1.
    hudRefreshes = 0;
    Missions().SetUpdateHud([this] { ++hudRefreshes; });
    // This leaves two seconds of the two-hour period. The reload brings the countdown in line with
    // the moved clock, and four seconds of frames carry it past its end.
    server.Advance(2 * 3600 - 2);
    Manager().ForceReload();
    RunSeconds(4);
    EXPECT_EQ(SaveController::GetTimerMultiplierStarsTimer(), -1);
    EXPECT_FALSE(Manager().HasSubscribe(Missions().Multiplier()));
    EXPECT_GE(hudRefreshes, 1);
    EXPECT_EQ(MissionsController::StarMultiplier(), 1);
}

TEST_F(MissionsControllerTest, TheTrophyMultiplierDoublesTrophiesAndSurvivesARestart) {
    Put({Mission(MissionType::QuizStatus, 0, 1, 0, 3, 21), Mission(MissionType::QuizStatus, 1, 1, 0, 4, 22),
         Mission(MissionType::Collect, 1, 1, 0, 4, 18)});
    EXPECT_FALSE(MissionsController::HasTrophyMultiplier());
    SaveController::SetTrophyMultiplier();
    // The restart comes between buying and collecting, so the doubling must come from the save. 3
    // trophies become 6, which stays under the 10 that would start a period and be spent.
    Restart();
    Missions().Init();
    EXPECT_TRUE(MissionsController::HasTrophyMultiplier());
    Slot(0).ForceComplete();
    Slot(0).Complete();
    EXPECT_EQ(SaveController::GetTrophies(), 6);
}

TEST_F(MissionsControllerTest, MatchMessagesDriveStreaksComebacksAndOneGameCoins) {
    Put({Mission(MissionType::QuizStatus, 2, 3, 0, 3, 23), Mission(MissionType::CorrectAnswer, 9, 2, 2, 3, 9),
         Mission(MissionType::Collect, 2, 500, 0, 3, 19)});
    // Winning streak: win, win, lose gives 1, 2, 0.
    MatchReports::WinningStreak(Match(true), 1);
    EXPECT_EQ(Slot(0).GetCurrent(), 1);
    // The streak length replaces the count and is not added to it: a sum would be 1 + 2 = 3 and
    // complete the mission, whose goal is 3.
    MatchReports::WinningStreak(Match(true), 2);
    EXPECT_EQ(Slot(0).GetCurrent(), 2);
    MatchReports::WinningStreak(Match(false), 0);
    EXPECT_EQ(Slot(0).GetCurrent(), 0);

    // Comeback with second value 2: answers before the second mistake do not
    // count, after it each does; the next match starts from 0.
    persistence::QuizCompleteData match;
    MatchReports::MatchStart(match);
    MatchReports::CorrectAnswer(match, 3);
    match.WrongAnswer = 1;
    MatchReports::CorrectAnswer(match, 2);
    EXPECT_EQ(Slot(1).GetCurrent(), 0);
    match.WrongAnswer = 2;
    MatchReports::CorrectAnswer(match, 1);
    EXPECT_EQ(Slot(1).GetCurrent(), 1);
    persistence::QuizCompleteData next;
    MatchReports::MatchStart(next);
    EXPECT_EQ(Slot(1).GetCurrent(), 0);

    // One-game coins with goal 500: 300 of a win, then a loss sets 0, then 600.
    MatchReports::MatchEnd(Match(true), 5, 300);
    EXPECT_EQ(Slot(2).GetCurrent(), 300);
    MatchReports::MatchEnd(Match(false), 5, 0);
    EXPECT_EQ(Slot(2).GetCurrent(), 0);
    // The wins are not added up; the goal has to be met within one match, as 600 does. The count
    // is not cut to the goal, so it stays at 600 over 500.
    MatchReports::MatchEnd(Match(true), 5, 600);
    EXPECT_TRUE(Slot(2).IsComplete());
    MatchReports::MatchEnd(Match(false), 5, 0);
    EXPECT_EQ(Slot(2).GetCurrent(), 600) << "a complete mission stays complete";
    EXPECT_EQ(SaveController::GetMissions()->_Missions.at(2).CurrentCount, 600) << "saved after each message";
}

}  // namespace
