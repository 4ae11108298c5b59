// The missions window and its rows: the staggered states, collecting, the
// end of a rest (window open, closed, after a restart), the star catcher's
// gauge, the upgrades and the trophy multiplier.
#include <gtest/gtest.h>

#include "MissionsTestSupport.h"
#include "engine/Button.h"
#include "engine/FixedFrameClock.h"
#include "missions/MissionItem.h"
#include "missions/Registration.h"
#include "missions/WindowMissions.h"
#include "persistence/SaveController.h"
#include "ui/UIProgressBar.h"
#include "ui/WindowController.h"

namespace {

using missions::MissionItem;
using missions::WindowMissions;
using persistence::MissionType;
using persistence::SaveController;
using persistence::SaveMission;

// The current count is a parameter here, so a mission can start out complete, with current equal
// to goal, and its row has a reward to offer.
SaveMission Mission(MissionType type, int subKind, int goal, int current, int trophies, int index) {
    SaveMission m;
    m._MissionType = type;
    m.LocalizeID = "quizComplete_accumulate";
    m.Targets = {goal, 0};
    m.CurrentCount = current;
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

class WindowMissionsTest : public missions_test::MissionsTest {
protected:
    void SetUp() override {
        MissionsTest::SetUp();
        Prepare();
    }
    // Frames of 0.1 s, the registry with the missions behaviours.
    void Prepare() {
        // RunFor below passes the same 0.1, so a test's seconds turn into a known number of
        // frames: 0.6 s is six.
        engine->SetFrameClock(std::make_unique<engine::FixedFrameClock>(0.1));
        ui::WindowController* registry = ui::WindowController::Instance();
        missions::RegisterBehaviours(registry->Builder());
        registry->Init();
    }
    void RestartGame() {
        // The reference points into the old game's objects, so it is dropped before they go.
        // Prepare runs again because the clock and the registrations belonged to the old game too.
        _window = nullptr;
        Restart();
        Prepare();
    }
    void Put(const std::vector<SaveMission>& list) {
        persistence::UserMissions u;
        u._Missions = list;
        SaveController::SetMissions(u);
        // Init is not called here. The tests that use this open the window next, and the missions
        // are loaded by then.
        Missions().ResetLoadedForTests();
    }
    // The window, created (hidden) on first use.
    WindowMissions& Window() {
        if (_window.Get() == nullptr) {
            ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(WindowMissions::kWindowId);
            window->Create();
            _window = window->GetGameObject().GetComponent<WindowMissions>();
        }
        return *_window.Get();
    }
    engine::Ref<WindowMissions> _window;
    // Looks the row up by the mission now in the slot, not by position. After a replacement the
    // same slot number therefore gives the new mission's row.
    MissionItem& Row(std::size_t slot) {
        MissionItem* row = Window().RowOf(&Slot(slot));
        EXPECT_NE(row, nullptr) << slot;
        return *row;
    }
    std::string RowState(std::size_t slot) { return Row(slot).Window()->CurrentActiveState; }
    void RunFor(double seconds) { engine->RunFor(seconds, 0.1); }
    void Click(ui::UIWindow& window, const std::string& id) {
        ui::UIWidget* widget = window.GetWidgetById(id);
        ASSERT_NE(widget, nullptr) << id;
        auto* button = widget->GetGameObject().GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->Click()) << id;
    }
    std::string Label(const std::string& id) { return Window()._uiWindow->GetTextByName(id)->text; }
    std::string WidgetState(const std::string& id) {
        return Window()._uiWindow->GetWidgetById(id)->CurrentActiveState;
    }
};

TEST_F(WindowMissionsTest, CompleteRowsTurnToRewardOneAfterAnotherAndAtOnceWhenReopened) {
    Put({Mission(MissionType::QuizStatus, 0, 5, 5, 3, 21), Mission(MissionType::QuizStatus, 1, 5, 5, 3, 22),
         Mission(MissionType::Collect, 1, 5, 5, 3, 18)});
    Window().Open();
    // -1 stands for not turned yet, so the first frame in the reward state is the one recorded.
    // Twelve frames cover 1.2 s, enough for the last row at 0.9 s.
    std::vector<double> turned(3, -1.0);
    for (int frame = 1; frame <= 12; ++frame) {
        engine->Step();
        for (std::size_t i = 0; i < 3; ++i)
            if (turned[i] < 0 && RowState(i) == "reward") turned[i] = frame * 0.1;
    }
    // Rows turn 0.2 s apart from 0.5 s on. The tolerance of 0.11 allows one frame of 0.1 s either
    // way.
    EXPECT_NEAR(turned[0], 0.5, 0.11);
    EXPECT_NEAR(turned[1], 0.7, 0.11);
    EXPECT_NEAR(turned[2], 0.9, 0.11);
    EXPECT_TRUE(Slot(1).IsView());

    Window().Exit();
    RunFor(0.5);
    Window().Open();
    // Two frames are 0.2 s, well before the 0.5 s the first row took above. All rows showing the
    // reward here means that missions already viewed skip the stagger.
    engine->Step();
    engine->Step();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(RowState(i), "reward") << i;
}

TEST_F(WindowMissionsTest, TheFirstCollectionIsReplacedByTheTicketMissionOnTheNextFrame) {
    Missions().Init();
    Slot(0).ForceComplete();
    Window().Open();
    // 0.6 s is past the 0.5 s after which the first row offers its reward.
    RunFor(0.6);
    const int energy = SaveController::GetEnergy();
    Click(*Row(0).Window(), "Button:MissionItem:CollectReward");
    EXPECT_EQ(RowState(0), "wait");
    EXPECT_EQ(SaveController::GetEnergy(), energy + 5) << "the reward is paid";
    EXPECT_EQ(SaveController::GetTrophies(), 7);
    // The first collection does not wait out its rest here: three frames later the ticket mission
    // is in the slot and its row counts progress.
    RunFor(0.3);
    EXPECT_EQ(Slot(0).GetLocalizeID(), "useBonuses_ticket_accumulate");
    EXPECT_EQ(RowState(0), "progress");
    EXPECT_EQ(Window().RowOf(&Slot(0))->Mission(), &Slot(0));
}

TEST_F(WindowMissionsTest, ARestThatEndsWhileTheWindowIsClosedReplacesTheMission) {
    SaveController::UpdateCompleteMission();  // not the first collection
    Missions().Init();
    Slot(1).ForceComplete();
    Window().Open();
    RunFor(0.6);
    Click(*Row(1).Window(), "Button:MissionItem:CollectReward");
    // Had this been the first collection, the mission would have been replaced by now. A later one
    // rests for 8 hours, and one second of it is gone.
    RunFor(1.0);
    EXPECT_EQ(RowState(1), "wait");
    EXPECT_EQ(Row(1).Window()->GetTextByName("Text:MissionItem:WaitingTimer")->text, "07:59:59");
    Window().Exit();
    RunFor(0.5);
    ASSERT_FALSE(Window().IsOpen());
    // At most two seconds of the rest are left, and the three seconds of frames run it out with
    // the window closed. The new index cannot be 0, since a replacement does not take an entry a
    // current mission holds.
    server.Advance(8 * 3600 - 2);
    Manager().ForceReload();
    RunFor(3.0);
    EXPECT_NE(Slot(1).GetIndex(), 0) << "replaced";
    EXPECT_FALSE(Slot(1).isGive());
    EXPECT_EQ(Slot(0).GetIndex(), 21);
    EXPECT_EQ(Slot(2).GetIndex(), 18);
    EXPECT_NE(Window().RowOf(&Slot(1)), nullptr) << "a row for the new mission";
    EXPECT_FALSE(Missions().isAddNew()) << "the rebuild lowers the badge again";
}

TEST_F(WindowMissionsTest, AfterARestartTenHoursLaterTheRowReplacesTheRestingMission) {
    SaveController::UpdateCompleteMission();
    Missions().Init();
    Slot(2).ForceComplete();
    // Collected without the window, so the rest has to come back from the save after the restart.
    // Init keeps it, though it ended two hours ago; opening the window is what replaces it.
    Slot(2).Complete();
    RestartGame();
    server.Advance(10 * 3600);
    Missions().Init();
    EXPECT_TRUE(Slot(2).isGive());
    Window().Open();
    RunFor(0.3);
    EXPECT_FALSE(Slot(2).isGive());
    EXPECT_NE(Slot(2).GetIndex(), 18);
}

TEST_F(WindowMissionsTest, GaugeUpgradesAndTheTrophyMultiplier) {
    Missions().Init();
    SaveController::UpdateTrophies(7);
    SaveController::UpdateCoins(600);
    Window().Open();
    RunFor(0.5);
    EXPECT_EQ(Label("Text:Missions:Starscatcher:Progress"), "7/10");
    // The bar's filled width is 7 / 10 of its Max.
    EXPECT_NEAR(Window()._uiWindow->GetProgressBar()->_progress->sizeDelta.x / 1.0f, 0.7f * Window()._uiWindow->GetProgressBar()->Max, 0.5f);
    EXPECT_EQ(Label("Text:Missions:Upgrade:Multipkier:Price"), "<sprite name=coin_1> 500");
    EXPECT_EQ(Label("Text:Missions:Multiplier:Value"), "x1");
    // The second step costs 500, so 600 coins leave 100. The label moves on to 1500, the price of
    // the third step, which 100 cannot pay.
    Click(*Window()._uiWindow, "Button:Missions:Upgrade:Multiplier");
    EXPECT_EQ(SaveController::GetCoins(), 100);
    EXPECT_EQ(SaveController::GetUpgradeMultiplierIndex(), 1);
    EXPECT_EQ(WidgetState("Button:Missions:Upgrade:Multiplier"), "visible");
    EXPECT_EQ(Label("Text:Missions:Upgrade:Multipkier:Price"), "<sprite name=coin_1> 1500");

    // Too few coins: nothing is bought.
    Click(*Window()._uiWindow, "Button:Missions:Upgrade:Multiplier");
    EXPECT_EQ(SaveController::GetCoins(), 100);
    EXPECT_EQ(SaveController::GetUpgradeMultiplierIndex(), 1);
    SaveController::UpdateCoins(2000);
    Click(*Window()._uiWindow, "Button:Missions:Upgrade:Multiplier");
    EXPECT_EQ(SaveController::GetUpgradeMultiplierIndex(), 2);
    EXPECT_EQ(WidgetState("Button:Missions:Upgrade:Multiplier"), "hidden") << "the last step";

    // The trophy multiplier is offered after four collected missions.
    EXPECT_EQ(WidgetState("Widget:Missions:TrophyMultiplier"), "hidden");
    // The counter is changed behind the window's back, so UpdateUI has to be called for the offer
    // to appear.
    for (int i = 0; i < 4; ++i) SaveController::UpdateCompleteMission();
    Window().UpdateUI();
    EXPECT_EQ(WidgetState("Widget:Missions:TrophyMultiplier"), "visible");
    Click(*Window()._uiWindow, "Button:MissionItem:TrophyMultiplier:Buy");
    EXPECT_EQ(WidgetState("Widget:Missions:TrophyMultiplier"), "hidden");
    EXPECT_TRUE(SaveController::IsTrophyMultiplier());
}

TEST_F(WindowMissionsTest, AFullGaugeShowsTheStarCatcherNotice) {
    Put({Mission(MissionType::QuizStatus, 0, 1, 1, 3, 21), Mission(MissionType::QuizStatus, 1, 5, 0, 3, 22),
         Mission(MissionType::Collect, 1, 5, 0, 3, 18)});
    SaveController::UpdateCompleteMission();
    // 8 trophies and the mission's 3 make 11. The gauge takes 10 to start the star catcher and
    // leaves 1.
    SaveController::UpdateTrophies(8);
    Window().Open();
    RunFor(0.6);
    Click(*Row(0).Window(), "Button:MissionItem:CollectReward");
    EXPECT_EQ(WidgetState("Widget:Missions:StarscatcherReward"), "visible");
    EXPECT_EQ(SaveController::GetActivateStarsCatcher(), 1);
    EXPECT_EQ(SaveController::GetTrophies(), 1);
    RunFor(1.0);
    EXPECT_EQ(WidgetState("Widget:Missions:Starcatcher:Timer"), "visible");
    // The period lasts 2 hours, so after a second the countdown starts with 01:, whatever the
    // exact second.
    EXPECT_EQ(Label("Text:Missions:StarcatcherTimer").substr(0, 3), "01:");
    Click(*Window()._uiWindow, "Button:Missions:Collect:Starscatcher");
    EXPECT_EQ(WidgetState("Widget:Missions:StarscatcherReward"), "hidden");
}

}  // namespace
