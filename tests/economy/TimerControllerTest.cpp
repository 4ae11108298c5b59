// Energy: spending and granting, the start-up catch-up, the countdown across
// frames, a pause and a restart. Extra-try time.
#include "economy/TimerController.h"

#include <cstdint>
#include <string>
#include <vector>

#include "EconomyTestSupport.h"
#include "economy/CounterListeners.h"
#include "engine/Engine.h"

namespace {

using persistence::SaveController;

constexpr int kMinute = 60;
// Seconds needed to refill one unit, 45 minutes. The expected units and remaining times in the
// cases below are worked out from it.
constexpr int kInterval = 2700;

// EnergyDate is the server second at which the next unit falls due, or -1 when no refill is
// pending. A running refill also has its counter subscribed to the manager, so the tests check
// both and expect them to agree.
class EnergyTest : public economy_test::EconomyTest {
protected:
    // Energy `energy` with the refill countdown due in `secondsLeft`
    // (running), as after a match start some time ago.
    void Refilling(int energy, int secondsLeft) {
        SaveController::UpdateEnergy(energy);
        SaveController::SaveEnergyDate(static_cast<int>(Now() + secondsLeft));
        // Subscribing comes last because it reloads the counter, which takes its remaining time
        // from the deadline saved just above.
        Manager().Subscribe(Timers().EnergyCounter());
    }
    bool Running() { return Manager().HasSubscribe(Timers().EnergyCounter()); }
    // Only meaningful while a deadline is set; the cases compare the stored -1 directly instead.
    std::int64_t DueIn() const { return SaveController::GetEnergyDate() - Now(); }
};

// UpdateEnergy takes the new total, not a difference. Below the cap of 5 a refill must run: a new
// one gets the full interval, while a running one keeps its deadline, so going from 4 to 3 with 10
// minutes left still leaves 10 minutes. At or above the cap the refill stops and the date is
// cleared.
TEST_F(EnergyTest, SpendingAndGranting) {
    struct Case {
        const char* name;
        int energy;
        int secondsLeft;  // 0: no countdown running
        int value;
        bool running;
        int dueIn;  // -1: EnergyDate unset
    };
    const Case cases[] = {
        {"full, match start: refill starts", 5, 0, 4, true, kInterval},
        {"refilling, another match: the deadline stays", 4, 10 * kMinute, 3, true, 10 * kMinute},
        {"new game above the cap: no refill", 10, 0, 9, false, -1},
        {"reward raises to above the cap: refill stops", 3, 10 * kMinute, 6, false, -1},
        {"reward reaches the cap exactly: refill stops", 4, 10 * kMinute, 5, false, -1},
        {"below zero stores zero and refills", 1, 0, -3, true, kInterval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame();
        if (c.secondsLeft > 0)
            Refilling(c.energy, c.secondsLeft);
        else {
            SaveController::UpdateEnergy(c.energy);
            SaveController::SaveEnergyDate(-1);
        }
        // Cleared after the setup so that only refreshes caused by UpdateEnergy count.
        hudRefreshes = 0;
        Timers().UpdateEnergy(c.value);
        // A negative total is stored as zero: -3 becomes 0.
        EXPECT_EQ(SaveController::GetEnergy(), std::max(c.value, 0));
        EXPECT_EQ(Running(), c.running);
        if (c.dueIn < 0)
            EXPECT_EQ(SaveController::GetEnergyDate(), -1);
        else
            EXPECT_EQ(DueIn(), c.dueIn);
        EXPECT_GE(hudRefreshes, 1);
    }
}

// A deadline in the past is worth one unit plus one for each full interval since. At 7200 s
// overdue that is 1 + 7200 / 2700 = 3 units, with 1800 s already spent on the next, so 900 s
// remain. Starting from 2, the same three units reach the cap and nothing is left to count down.
TEST_F(EnergyTest, StartUpCatchUp) {
    struct Case {
        const char* name;
        int energy;
        std::int64_t dueOffset;  // EnergyDate - now; INT64_MIN: EnergyDate -1
        int expectEnergy;
        bool running;
        int dueIn;  // -1: EnergyDate unset
    };
    const Case cases[] = {
        {"two hours away from 2: reaches the cap", 2, -7200, 5, false, -1},
        {"two hours away from 0: three units, 15 min left", 0, -7200, 3, true, 900},
        {"due exactly now: one unit, a full interval", 1, 0, 2, true, kInterval},
        {"next unit still to come: only the countdown", 3, 600, 3, true, 600},
        {"unset deadline below the cap: filled", 1, INT64_MIN, 5, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame();
        SaveController::UpdateEnergy(c.energy);
        // The sentinel is tested first so that it never enters the sum and the narrowing cast.
        SaveController::SaveEnergyDate(c.dueOffset == INT64_MIN ? -1 : static_cast<int>(Now() + c.dueOffset));
        Timers().LoadEnergyData();
        EXPECT_TRUE(Timers().IsLoadEnergy());
        EXPECT_EQ(SaveController::GetEnergy(), c.expectEnergy);
        EXPECT_EQ(Running(), c.running);
        if (c.dueIn < 0)
            EXPECT_EQ(SaveController::GetEnergyDate(), -1);
        else
            EXPECT_EQ(DueIn(), c.dueIn);
    }
}

TEST_F(EnergyTest, CatchUpRunsOncePerRunAndNotWhenFull) {
    SaveController::SaveEnergyDate(static_cast<int>(Now() - 7200));
    Timers().LoadEnergyData();  // new game: 10 units, above the cap
    EXPECT_FALSE(Timers().IsLoadEnergy());
    EXPECT_EQ(SaveController::GetEnergy(), 10);

    SaveController::UpdateEnergy(0);
    // The skipped call above neither used up the one catch-up of this run nor touched the overdue
    // deadline. From 0 units it now credits 3, where an unset deadline would have filled to 5.
    Timers().LoadEnergyData();
    EXPECT_EQ(SaveController::GetEnergy(), 3);
    SaveController::SaveEnergyDate(static_cast<int>(Now() - 7200));
    Timers().LoadEnergyData();
    EXPECT_EQ(SaveController::GetEnergy(), 3) << "a second call in the same run credits nothing";
}

TEST_F(EnergyTest, CatchUpWaitsForTheServerClock) {
    Restart(false);
    SaveController::UpdateEnergy(0);
    SaveController::SaveEnergyDate(static_cast<int>(Now() - 7200));
    // With the clock unknown, this call credits nothing and does not mark the catch-up as done.
    Timers().LoadEnergyData();
    RunSeconds(10);
    EXPECT_EQ(SaveController::GetEnergy(), 0);
    EXPECT_FALSE(Timers().IsLoadEnergy());

    // No second load call follows: the controller itself keeps looking at the clock during frames.
    // The extra 15 s do not change the result, since 7215 s overdue is still three units.
    server.MakeKnown();
    RunSeconds(5);  // the next look at the clock is at most 4 s away
    EXPECT_TRUE(Timers().IsLoadEnergy());
    EXPECT_EQ(SaveController::GetEnergy(), 3);
}

TEST_F(EnergyTest, TheCountdownRefillsUnitByUnitUpToTheCap) {
    Timers().UpdateEnergy(3);  // 10 -> 3, refill starts
    std::vector<float> seen;
    economy::AddCounterListener(Timers().EnergyCounter(), [&](float s) { seen.push_back(s); });
    // Stops one second before the deadline to prove that the unit does not arrive early.
    RunSeconds(kInterval - 1);
    EXPECT_EQ(SaveController::GetEnergy(), 3);
    RunSeconds(1);
    EXPECT_EQ(SaveController::GetEnergy(), 4);
    EXPECT_TRUE(Running());
    EXPECT_EQ(DueIn(), kInterval);
    ASSERT_GE(seen.size(), 2u);
    // In the frame where the unit lands, the last value heard is 0 and not the restarted 2700.
    EXPECT_EQ(seen.back(), 0.0f) << "the listeners hear the end";
    RunSeconds(kInterval);
    EXPECT_EQ(SaveController::GetEnergy(), 5);
    EXPECT_FALSE(Running());
    EXPECT_EQ(SaveController::GetEnergyDate(), -1);
    // Runs one more whole interval, because a refill wrongly left running would only show up at
    // its end.
    RunSeconds(kInterval);
    EXPECT_EQ(SaveController::GetEnergy(), 5) << "no refill above the cap";
}

TEST_F(EnergyTest, BackFromAHundredMinutesInTheBackground) {
    struct Case {
        int energy;
        int expectEnergy;
        int dueIn;  // -1: refill stopped
    };
    // 20 minutes were left; 100 pass: 80 minutes past the deadline, two
    // units due (x = 80 + 45 min), 10 minutes left of the next interval.
    for (const Case& c : {Case{3, 5, -1}, Case{2, 4, 10 * kMinute}}) {
        SCOPED_TRACE(c.energy);
        NewGame();
        Refilling(c.energy, 20 * kMinute);
        engine->Pause();
        // The clock moves between pause and resume, so no frame sees these 100 minutes.
        server.Advance(100 * kMinute);
        engine->Resume();
        Manager().Pause();
        // 1200 s were left and 6000 s passed, so the timer stands near -4800. The pause handler
        // only reloads it; the units are credited by the tick that follows.
        EXPECT_LT(Timers().EnergyCounter().GetTimer(), 0.0f) << "the countdown jumped over the time away";
        RunSeconds(1);
        EXPECT_EQ(SaveController::GetEnergy(), c.expectEnergy);
        if (c.dueIn < 0) {
            EXPECT_FALSE(Running());
            EXPECT_EQ(SaveController::GetEnergyDate(), -1);
        } else {
            EXPECT_TRUE(Running());
            EXPECT_NEAR(DueIn(), c.dueIn, 1);
        }
    }
}

// The deadline lives in the save and survives a restart, while the subscription does not and
// returns only with LoadEnergyData.
TEST_F(EnergyTest, ARestartKeepsTheSavedDeadline) {
    Timers().UpdateEnergy(4);
    const int deadline = SaveController::GetEnergyDate();
    Restart();
    EXPECT_EQ(SaveController::GetEnergyDate(), deadline);
    EXPECT_FALSE(Running()) << "nothing runs before the catch-up";

    // 10 minutes later the app starts again: the same deadline runs on.
    server.Advance(10 * kMinute);
    Timers().LoadEnergyData();
    EXPECT_TRUE(Running());
    EXPECT_EQ(SaveController::GetEnergyDate(), deadline);
    // 600 of the 2700 s have gone by, so about 2100 are left.
    EXPECT_NEAR(Timers().EnergyCounter().GetTimer(), kInterval - 10 * kMinute, 1.0f);

    // Closed past the deadline: the unit that fell due is credited.
    Restart();
    // With the 10 minutes above, about 3600 s have passed since the refill began. That is 900 s
    // past the deadline: one unit, taking 4 to the cap.
    server.Advance(kInterval + 5 * kMinute);
    Timers().LoadEnergyData();
    EXPECT_EQ(SaveController::GetEnergy(), 5);
    EXPECT_FALSE(Running());
}

TEST_F(EnergyTest, ListenersHearRoundedSecondsHalvesToEven) {
    // Half-second frames are needed to produce halves at all. 3.5 rounds to 4 but 2.5 rounds to 2,
    // where rounding halves up would give 3.
    engine->SetFrameClock(std::make_unique<engine::FixedFrameClock>(0.5));
    Refilling(3, 4);
    std::vector<float> first, second;
    economy::AddCounterListener(Timers().EnergyCounter(), [&](float s) { first.push_back(s); });
    economy::AddCounterListener(Timers().EnergyCounter(), [&](float s) { second.push_back(s); });
    for (int i = 0; i < 4; ++i) engine->Step();  // 3.5, 3.0, 2.5, 2.0 left
    EXPECT_EQ(first, (std::vector<float>{4.0f, 3.0f, 2.0f, 2.0f}));
    EXPECT_EQ(second, first);
}

TEST_F(EnergyTest, ADestroyedControllerLeavesNoCountdownBehind) {
    Timers().UpdateEnergy(3);
    Timers().UpdateExtraTry(600);
    ASSERT_EQ(Manager().Counters().size(), 2u);
    economy::TimerManager& manager = Manager();
    // The manager holds plain pointers to the counters, so the controller must take both out when
    // it is destroyed, or the next tick would use freed memory.
    Timers().GetGameObject().Destroy();
    RunSeconds(2);  // freed at the end of the first frame; the second one ticks
    EXPECT_TRUE(manager.Counters().empty());
}

// A stall the frames do not see (the process stopped, a frame the engine
// cut short, a window hidden without a pause): the countdowns count the
// time that passed on the server clock, not the frame's length.
TEST_F(EnergyTest, CountdownsFollowTheClockThroughAStallTheFramesMiss) {
    Refilling(3, 20 * kMinute);
    Timers().UpdateExtraTry(10 * kMinute);
    RunSeconds(1);
    server.Advance(60);  // no frame, no pause
    RunSeconds(1);
    // 1 s of frames, 60 s of stall and 1 s of frames make 62, although the frames account for only
    // 2.
    EXPECT_NEAR(Timers().EnergyCounter().GetTimer(), 20 * kMinute - 62, 1.0f);
    EXPECT_NEAR(Timers().ExtraTryCounter().GetTimer(), 10 * kMinute - 62, 1.0f);
    // And a stall past the deadlines ends both countdowns (the second one a
    // frame later: it moved into the place the first one freed).
    server.Advance(20 * kMinute);
    RunSeconds(2);
    // The stall ends only about a minute past the energy deadline, so it is worth a single unit.
    EXPECT_EQ(SaveController::GetEnergy(), 4);
    EXPECT_FALSE(Manager().HasSubscribe(Timers().ExtraTryCounter()));
}

// ---- Extra try --------------------------------------------------------------------

class ExtraTryTest : public economy_test::EconomyTest {
protected:
    bool Running() { return Manager().HasSubscribe(Timers().ExtraTryCounter()); }
};

// A reward is added to the time left if there is any, otherwise it counts from now. An end 3600 s
// in the past must not eat into the reward: 600 s gives 600, not -3000.
TEST_F(ExtraTryTest, RewardsExtendOrStart) {
    struct Case {
        const char* name;
        int savedRemaining;  // 0: none; negative: ended in the past
        int reward;
        int expectRemaining;
    };
    const Case cases[] = {
        {"running 1200 s: extended", 1200, 3600, 4800},
        {"none: starts now", 0, 3600, 3600},
        {"ended an hour ago: starts now", -3600, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame();
        SaveController::SetExtraTry(c.savedRemaining == 0 ? -1 : static_cast<int>(Now() + c.savedRemaining));
        // Writing the end time into the save does not unlock the bonus; UpdateExtraTry below does.
        EXPECT_FALSE(SaveController::ExtraTryOpen());
        Timers().UpdateExtraTry(c.reward);
        EXPECT_EQ(SaveController::ExtraTryTimer() - Now(), c.expectRemaining);
        EXPECT_TRUE(Running());
        EXPECT_TRUE(SaveController::ExtraTryOpen()) << "the bonus is unlocked the first time time is loaded";
    }
}

TEST_F(ExtraTryTest, TheCountdownEndsTheTime) {
    Timers().UpdateExtraTry(5);
    std::vector<float> seen;
    economy::AddCounterListener(Timers().ExtraTryCounter(), [&](float s) { seen.push_back(s); });
    hudRefreshes = 0;
    RunSeconds(4);
    EXPECT_TRUE(Running());
    EXPECT_GT(SaveController::ExtraTryTimer(), 0);
    RunSeconds(1);
    EXPECT_FALSE(Running());
    EXPECT_EQ(SaveController::ExtraTryTimer(), -1);
    EXPECT_EQ(seen.back(), 0.0f);
    // Exactly one refresh in five seconds: the ticks themselves do not redraw the HUD, only the
    // end does.
    EXPECT_EQ(hudRefreshes, 1);
}

TEST_F(ExtraTryTest, LoadingEndsTimeThatRanOutWhileAway) {
    Timers().UpdateExtraTry(600);
    Restart();
    server.Advance(3600);
    // No frame runs between this call and the checks, so loading has to end the expired time by
    // itself.
    Timers().LoadExtraTry();
    EXPECT_FALSE(Running()) << "the first tick finds the time over";
    EXPECT_EQ(SaveController::ExtraTryTimer(), -1);

    std::vector<float> seen;
    economy::AddCounterListener(Timers().ExtraTryCounter(), [&](float s) { seen.push_back(s); });
    Timers().LoadExtraTry();
    EXPECT_FALSE(Running());
    EXPECT_EQ(seen.back(), 0.0f) << "with no time the view hears 0 at once";
}

// Without a server time the remaining seconds cannot be known, so loading neither starts the
// countdown nor unlocks the bonus, even though 600 s are saved.
TEST_F(ExtraTryTest, NothingWhileTheServerClockIsUnknown) {
    Restart(false);
    SaveController::SetExtraTry(static_cast<int>(Now() + 600));
    Timers().LoadExtraTry();
    EXPECT_FALSE(Running());
    EXPECT_FALSE(SaveController::ExtraTryOpen());
}

}  // namespace
