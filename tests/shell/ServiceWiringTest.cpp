// The wiring of this build: the hook tables report their empty slots, the
// real tables leave none of the needed ones empty, and the hooks it fills
// reach the HUD (after a reward, after a language switch); the social SDK
// is started once, not queued as a load task.
#include "ShellFixture.h"

#include <algorithm>

#include "core/TaskController.h"
#include "dialogs/LocalizeAdapter.h"
#include "dialogs/WindowSettings.h"
#include "economy/RewardController.h"
#include "online/FacebookController.h"
#include "shell/ServiceWiring.h"

namespace shelltest {
namespace {

using persistence::SaveController;

// Matches whole names only, so a slot that merely starts with the given text does not count as
// found.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Default-constructed tables have nothing filled in. The checks ask for membership and do not
// compare whole lists, so a newly needed slot does not break them, but an optional slot named
// below that starts being reported does.
TEST(HookTables, EmptyTablesNameTheirNeededSlotsAndNotTheOptionalOnes) {
    const std::vector<std::string> startup = shell::StartupServices{}.MissingHooks();
    for (const char* slot : {"cloud", "userData", "serverTime", "initializeAuth", "initSocial", "initLanguage",
                             "createRewards", "loadEnergyData", "timersPause"})
        EXPECT_TRUE(Contains(startup, slot)) << slot;
    EXPECT_FALSE(Contains(startup, "checkIntent")) << "notifications are not built yet";

    const std::vector<std::string> hud = ui::Hud::Services{}.MissingHooks();
    for (const char* slot : {"enableFade", "isSocialLoggedIn", "socialLogOut", "socialLogIn", "openSettings",
                             "updateSettings", "subscribeEnergyTimer"})
        EXPECT_TRUE(Contains(hud, slot)) << slot;
    for (const char* slot : {"openCoinShop", "openInventory", "updateAllLocations", "openMissions"})
        EXPECT_FALSE(Contains(hud, slot)) << slot << " belongs to a screen not built yet";

    EXPECT_TRUE(Contains(dialogs::WindowSettings::Services{}.MissingHooks(), "socialLogOut"));
    EXPECT_TRUE(Contains(dialogs::WindowLoadingScreen::Hooks{}.MissingHooks(), "isSocialLoggedIn"));
}

TEST_F(ShellTest, TheRealServicesLeaveNoNeededSlotEmptyAndStartTheSocialSdkOnce) {
    const shell::StartupServices services = shell::ConnectServices();
    EXPECT_TRUE(services.MissingHooks().empty()) << testing::PrintToString(services.MissingHooks());
    // Called directly and with no frame run afterwards, so a task queued by this call would still
    // be there for the count below.
    services.initSocial();
    EXPECT_EQ(core::TaskController::Instance()->Count(), 0u) << "the social SDK is no load task";
}

TEST_F(ShellTest, WiredHooksRefreshTheHudAfterARewardAndALanguageSwitch) {
    EnterMap();
    // Connected only after the map is reached, so start-up itself has run on the scripted
    // requests.
    shell::ConnectControllerHooks(Game());
    const std::vector<std::string> missing = shell::MissingHooks(Game());
    // With position 0, rfind is a plain prefix test. Empty slots are accepted in the start-up
    // table alone; a gap reported for another table fails here.
    for (const std::string& slot : missing)
        EXPECT_EQ(slot.rfind("StartupServices.", 0), 0u) << slot << " (the fixture scripts only the requests)";
    engine::TextLabel* coins = Game().HudUIWindow->GetTextByName("Text:Menu:CoinsCounter");
    ASSERT_NE(coins, nullptr);

    // The expected 3250 is these 250 coins on top of a balance of 3000. No frame runs before the
    // check, so the label has to change within the call.
    economy::RewardController::Instance()->ApplyReward(
        std::vector<persistence::RewardParams>{{persistence::bonuses::Coins, 250, {}, {}}});
    EXPECT_EQ(coins->text, "3250") << "the HUD shows the reward at once";

    // Sets the total and does not add to it: the label must end at 4000, not 7250. The value
    // differs from the 3250 shown before, so text left over from the reward cannot pass.
    SaveController::UpdateCoins(4000);
    dialogs::LocalizeAdapter::Instance()->ForceUpdateLocalize("French");
    EXPECT_EQ(coins->text, "4000") << "the HUD is redrawn after the language switch";
}

}  // namespace
}  // namespace shelltest
