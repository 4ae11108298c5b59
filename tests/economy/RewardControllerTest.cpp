// Crediting rewards (both forms) and the coin-payment check.
#include "economy/RewardController.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "EconomyTestSupport.h"
#include "economy/INoCoinsDialog.h"
#include "engine/GameObject.h"
#include "persistence/GameStateJson.h"
#include "ui/TemplateLoader.h"
#include "ui/WindowController.h"

namespace {

using economy_test::LogCapture;
using persistence::AdminRewars;
using persistence::bonuses;
using persistence::RewardParams;
using persistence::SafeInt;
using persistence::SaveController;

// The saved counters a reward can change.
struct Counters {
    int coins, stars, keys, fifty, immunity, energy, trophies;
    // The moment the bonus ends on the server clock, in seconds, not the time left: 3600 credited
    // at 1772366400 gives 1772370000.
    int extraTryEnd;
    std::string frame;
    // Compares every member, so a reward that also touches a counter it should not is caught.
    friend bool operator==(const Counters&, const Counters&) = default;
};

Counters Read() {
    // The values fill Counters by position. A member moved or added there must be moved or added
    // here too, or the counters get swapped without an error.
    return {SaveController::GetCoins(),     SaveController::GetStars(),  SaveController::GetKey(),
            SaveController::GetFiftyFifty(), SaveController::GetImunity(), SaveController::GetEnergy(),
            SaveController::GetTrophies(),  SaveController::ExtraTryTimer(), SaveController::GetCurrentFrame()};
}

// Reads the owned frames from the file on disk, since Counters only holds the current frame.
std::vector<std::string> SavedFrames(const std::filesystem::path& backup) {
    std::ifstream in(backup);
    std::stringstream text;
    text << in.rdbuf();
    return persistence::GameStateJson::Read(text.str()).Frames;
}

RewardParams Reward(bonuses bonus, int amount, std::string collectionType = "") {
    return RewardParams{bonus, SafeInt(amount), std::move(collectionType), {}};
}

// One reward kind and what crediting `amount` of it does to the counters
// of a new game (3000 coins, 35 stars, 10 energy, nothing else).
struct KindCase {
    const char* name;
    bonuses bonus;
    int amount;
    std::function<void(Counters&, std::int64_t now)> effect;  // none: rejected
    bool adminRejects = false;  // rejected by the administrator form only
};

// King and Emoji are credited as keys, just like Key. None and Trophies are named kinds that are
// still rejected, and 12 and -1 are cast in as kinds outside the table. The Frame row expects a
// new current frame and no trace of its amount of 9.
std::vector<KindCase> KindCases() {
    return {
        {"ExtraTry", bonuses::ExtraTry, 3600, [](Counters& c, std::int64_t now) { c.extraTryEnd = int(now + 3600); }},
        {"FiftyFifty", bonuses::FiftyFifty, 2, [](Counters& c, std::int64_t) { c.fifty += 2; }},
        {"Immunity", bonuses::Immunity, 3, [](Counters& c, std::int64_t) { c.immunity += 3; }},
        {"Coins", bonuses::Coins, 500, [](Counters& c, std::int64_t) { c.coins += 500; }},
        {"Stars", bonuses::Stars, 7, [](Counters& c, std::int64_t) { c.stars += 7; }},
        {"None", bonuses::None, 1, nullptr},
        {"Key", bonuses::Key, 2, [](Counters& c, std::int64_t) { c.keys += 2; }},
        {"King", bonuses::King, 2, [](Counters& c, std::int64_t) { c.keys += 2; }},
        {"Emoji", bonuses::Emoji, 2, [](Counters& c, std::int64_t) { c.keys += 2; }},
        {"Energy", bonuses::Energy, 4, [](Counters& c, std::int64_t) { c.energy += 4; }},
        {"Frame", bonuses::Frame, 9, [](Counters& c, std::int64_t) { c.frame = "Frame_King"; }, true},
        {"Trophies", bonuses::Trophies, 5, nullptr},
        {"OutOfTable", static_cast<bonuses>(12), 5, nullptr},
        {"Negative", static_cast<bonuses>(-1), 5, nullptr},
    };
}

class RewardTest : public economy_test::EconomyTest {};

TEST_F(RewardTest, EveryKindThroughTheListForm) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        // Each kind starts from a new game, so amounts don't add up across cases; the restart also
        // sets hudRefreshes back to 0.
        NewGame();
        // With any file from the start gone, a State.json found later can only come from the
        // reward.
        std::filesystem::remove(StatePath());
        const Counters before = Read();
        // The frame name is passed with every kind; the comparison below shows that only Frame
        // makes use of it.
        const std::vector<RewardParams> list{Reward(c.bonus, c.amount, "Frame_King")};
        // An empty std::function tests as false, which marks the kinds that must be rejected.
        if (!c.effect) {
            EXPECT_THROW(Rewards().ApplyReward(list), std::out_of_range);
            EXPECT_EQ(Read(), before);
            EXPECT_EQ(hudRefreshes, 0);
            EXPECT_FALSE(std::filesystem::exists(StatePath())) << "a rejected reward saves nothing";
            continue;
        }
        Rewards().ApplyReward(list);
        // Starts as a copy and is changed only by the effect, so the counters the effect leaves
        // alone must keep their values.
        Counters expected = before;
        c.effect(expected, Now());
        EXPECT_EQ(Read(), expected);
        // Both controllers raise the same count, so only a minimum is asked for here;
        // AListCreditsEveryEntryThenRefreshesAndSavesOnce expects exactly one.
        EXPECT_GE(hudRefreshes, 1);
        EXPECT_TRUE(std::filesystem::exists(StatePath()));
    }
}

TEST_F(RewardTest, EveryKindThroughTheAdministratorForm) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        NewGame();
        std::filesystem::remove(StatePath());
        const Counters before = Read();
        // Created after NewGame, so messages from the restart don't count for or against the
        // reward.
        LogCapture log;
        // The vector type is spelled out to pick the administrator overload. An entry is just a
        // kind and an amount, with no frame name, and Frame is rejected in this form.
        Rewards().ApplyReward(std::vector<AdminRewars>{{c.bonus, c.amount}});
        // This form only marks the save. Running the save point now makes a missing file mean that
        // nothing was marked, not that the write is still to come.
        SaveController::CheckSave();
        if (!c.effect || c.adminRejects) {
            EXPECT_EQ(Read(), before);
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ApplyReward"));
            // The text is matched as the controller logs it, so rewording that message means
            // changing it in this test too. It must appear for credited gifts only.
            EXPECT_FALSE(log.Contains(engine::LogLevel::Log, "начислена награда"));
            EXPECT_FALSE(std::filesystem::exists(StatePath())) << "nothing is saved";
            continue;
        }
        Counters expected = before;
        c.effect(expected, Now());
        EXPECT_EQ(Read(), expected);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Log, "начислена награда"));
        EXPECT_FALSE(log.Errors());
    }
}

TEST_F(RewardTest, AListCreditsEveryEntryThenRefreshesAndSavesOnce) {
    Rewards().ApplyReward({Reward(bonuses::Coins, 100), Reward(bonuses::Stars, 3)});
    EXPECT_EQ(SaveController::GetCoins(), 3100);
    EXPECT_EQ(SaveController::GetStars(), 38);
    // Two entries give one refresh, so it comes after the whole list and not after each entry.
    EXPECT_EQ(hudRefreshes, 1);

    // A bare {} would fit both vector overloads, so the type has to be named.
    Rewards().ApplyReward(std::vector<RewardParams>{});
    EXPECT_EQ(hudRefreshes, 2) << "an empty list still refreshes the HUD";
}

TEST_F(RewardTest, ARejectedEntryKeepsWhatWasCreditedBeforeIt) {
    // The entries are credited in order with no rollback: coins go from 3000 to 3100, Trophies
    // throws, and the stars after it stay at 35.
    EXPECT_THROW(Rewards().ApplyReward({Reward(bonuses::Coins, 100), Reward(bonuses::Trophies, 2),
                                        Reward(bonuses::Stars, 3)}),
                 std::out_of_range);
    EXPECT_EQ(SaveController::GetCoins(), 3100);
    EXPECT_EQ(SaveController::GetStars(), 35);
    EXPECT_EQ(SaveController::GetTrophies(), 0);
    // The exception leaves before the refresh at the end of the list, so the HUD is not told about
    // the 100 coins already credited.
    EXPECT_EQ(hudRefreshes, 0);
}

TEST_F(RewardTest, AFrameRewardIsOwnedAndCurrentWhateverItsAmount) {
    // Amounts 0 and 5 both grant the frame. The last entry becomes the current frame, and both
    // stay owned in the order they were given.
    Rewards().ApplyReward({Reward(bonuses::Frame, 0, "Frame_Duel"), Reward(bonuses::Frame, 5, "Frame_King")});
    EXPECT_EQ(SaveController::GetCurrentFrame(), "Frame_King");
    // The test folder is private to the base fixture, so the backup is reached through the folder
    // of State.json.
    EXPECT_EQ(SavedFrames(StatePath().parent_path() / "backup.json"),
              (std::vector<std::string>{"Frame_Duel", "Frame_King"}));
}

TEST_F(RewardTest, AdministratorGiftsAreSavedLaterAndStopAtABadKind) {
    LogCapture log;
    // Unlike the list form, a bad kind here ends the call with a logged error and no exception:
    // coins reach 3500, Frame stops the loop, and the keys are not credited.
    Rewards().ApplyReward(std::vector<AdminRewars>{{bonuses::Coins, 500}, {bonuses::Frame, 1}, {bonuses::Key, 2}});
    EXPECT_EQ(SaveController::GetCoins(), 3500) << "entries before the bad one stay credited";
    EXPECT_EQ(SaveController::GetKey(), 0) << "entries after it are not read";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ApplyReward"));
    EXPECT_EQ(hudRefreshes, 0);

    // Good gifts: credited, and the save is only marked.
    Rewards().ApplyReward(std::vector<AdminRewars>{{bonuses::Coins, 500}, {bonuses::Key, 6}});
    // Builds on the first call: 3500 from there plus 500.
    EXPECT_EQ(SaveController::GetCoins(), 4000);
    EXPECT_EQ(SaveController::GetKey(), 6);
    EXPECT_EQ(hudRefreshes, 0) << "the administrator form does not refresh the HUD";
    // Removes whatever was written so far, so the file checked below must come from CheckSave.
    std::filesystem::remove(StatePath());
    SaveController::CheckSave();
    EXPECT_TRUE(std::filesystem::exists(StatePath())) << "the deferred save is written at the next save point";
}

// Administrator amounts come from the network: whatever they are, adding
// them is defined (the sanitizer build checks) and a counter never goes
// below 0.
TEST_F(RewardTest, AdministratorAmountsAtTheLimits) {
    // 35 stars plus INT32_MAX does not fit in an int. No final amount is asserted, only that the
    // call does not throw.
    EXPECT_NO_THROW(Rewards().ApplyReward(std::vector<AdminRewars>{{bonuses::Stars, INT32_MAX}, {bonuses::Key, INT32_MAX},
                                                                   {bonuses::Energy, INT32_MAX}}));
    // 3000 coins plus INT32_MIN is far below zero, and 0 minus 4 is -4; both counters must stop at
    // 0.
    Rewards().ApplyReward(std::vector<AdminRewars>{{bonuses::Coins, INT32_MIN}, {bonuses::FiftyFifty, -4}});
    EXPECT_EQ(SaveController::GetCoins(), 0);
    EXPECT_EQ(SaveController::GetFiftyFifty(), 0);
}

// ---- Coin payment ---------------------------------------------------------------

// The no-coins dialog as the coin check sees it: records what it was given.
class RecordingNoCoins : public engine::Component, public economy::INoCoinsDialog {
public:
    struct Request {
        // Not owned, and null when no window asked. The tests only compare it, so it is not
        // dereferenced after the window is gone.
        ui::UIWindow* winOld;
        std::string state;
        int lack;
    };
    void SetData(ui::UIWindow* winOld, const std::string& currentState, int lackOfMoney) override {
        requests.push_back({winOld, currentState, lackOfMoney});
    }
    std::vector<Request> requests;
};

// Both arguments go into the JSON unescaped. The behaviour must be empty, for no behaviours, or
// carry its own quotes, as in "TestNoCoins" with the quotes included.
std::string WindowTemplate(const std::string& name, const std::string& behaviour) {
    return R"({"root": {"name": ")" + name + R"(", "behaviours": [)" + behaviour +
           R"(], "holder": {"type": "UIWindow", "defaultState": "hidden", "states": [
        {"name": "visible", "enable": ["Root"]},
        {"name": "visible:FiftyFifty", "enable": ["Root"]},
        {"name": "hidden", "disable": ["Root"]}]},
      "children": [{"name": "Root", "active": false}]}})";
}

class PurchaseTest : public economy_test::EconomyTest {
protected:
    // Looked up on every call and not kept, because NewGame replaces the engine and its
    // singletons.
    static ui::WindowController& registry() { return *ui::WindowController::Instance(); }

    // Registers the window `id` (with the recording dialog when `behaviour`
    // names it) in the registry of the running engine.
    void Register(const std::string& id, const std::string& behaviour = "") {
        // Register runs for several windows on one engine, but the behaviour is added to the
        // builder only the first time. After NewGame the builder is new and gets it again.
        if (!registry().Builder().HasBehaviour("TestNoCoins"))
            registry().Builder().RegisterBehaviour("TestNoCoins",
                                                   [](engine::GameObject& o) { o.AddComponent<RecordingNoCoins>(); });
        ui::TemplateLoadResult loaded = ui::TemplateLoader::FromText(id + ".json", WindowTemplate(id, behaviour));
        for (const std::string& error : loaded.errors) ADD_FAILURE() << error;
        ui::WindowController::WindowSettings settings;
        settings.ID = id;
        settings.pref = loaded.value;
        settings.root = registry().Layer("Dialogs");
        // Adding the settings is only half of it: callers run Init once all windows are
        // registered, and ask for a window after that.
        registry().windows.push_back(settings);
    }
    // The bonus shop asking, open in `state`, and the no-coins dialog.
    ui::UIWindow& OpenShop(const std::string& state) {
        Register("Window:BonusShop");
        Register("Window:NoCoins", R"("TestNoCoins")");
        // Comes after both registrations and before the first GetWindow; the order matters to
        // anyone adding a window here.
        registry().Init();
        ui::UIWindow& shop = *registry().GetWindow("Window:BonusShop");
        // The state must be one that WindowTemplate lists, such as visible or visible:FiftyFifty.
        shop.Show(state);
        return shop;
    }
    RecordingNoCoins& Dialog() {
        auto* dialog = registry().GetWindow("Window:NoCoins")->GetGameObject().GetComponent<RecordingNoCoins>();
        // Ends the test with a clear message where a null dialog would otherwise crash it.
        if (dialog == nullptr) throw std::logic_error("the no-coins window has no recording dialog");
        return *dialog;
    }
    // Sets the balance rather than adding to it: after SetCoins(449) the player has 449 coins, not
    // 3449.
    void SetCoins(int coins) { SaveController::UpdateCoins(coins); }
};

TEST_F(PurchaseTest, CoinsAgainstThePrice) {
    struct Case {
        int coins, price;
        bool paid;
    };
    // Equal coins are enough (450 for 450 leaves 0), one coin short is refused, 5000 leaves 4550,
    // and a price of 0 is paid even with no coins.
    for (const Case& c : {Case{450, 450, true}, Case{449, 450, false}, Case{5000, 450, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.coins) + " coins, price " + std::to_string(c.price));
        // The restart drops the windows of the previous case, so OpenShop registers them anew, and
        // the balance must be set after it or it would go back to 3000.
        NewGame();
        ui::UIWindow& shop = OpenShop("visible:FiftyFifty");
        SetCoins(c.coins);
        int completed = 0;
        Rewards().CheckPurchase(&shop, shop.GetCurrentState(), Reward(bonuses::FiftyFifty, 3), c.price,
                                [&] { ++completed; });
        ui::UIWindow& noCoins = *registry().GetWindow("Window:NoCoins");
        if (c.paid) {
            EXPECT_EQ(SaveController::GetCoins(), c.coins - c.price);
            EXPECT_EQ(SaveController::GetFiftyFifty(), 3);
            EXPECT_EQ(completed, 1);
            EXPECT_EQ(shop.GetCurrentState(), "visible:FiftyFifty");
            EXPECT_NE(noCoins.GetCurrentState(), "visible");
            EXPECT_TRUE(Dialog().requests.empty());
        } else {
            // A refusal must not take part of the price: all 449 coins stay.
            EXPECT_EQ(SaveController::GetCoins(), c.coins);
            EXPECT_EQ(SaveController::GetFiftyFifty(), 0);
            EXPECT_EQ(completed, 0);
            EXPECT_EQ(shop.GetCurrentState(), "hidden");
            EXPECT_EQ(noCoins.GetCurrentState(), "visible");
            ASSERT_EQ(Dialog().requests.size(), 1u);
            EXPECT_EQ(Dialog().requests[0].winOld, &shop);
            EXPECT_EQ(Dialog().requests[0].state, "visible:FiftyFifty") << "the window comes back as it was";
            // Despite the field's name, this is not the difference: with 449 coins and a price of
            // 450 it is 450, not 1.
            EXPECT_EQ(Dialog().requests[0].lack, c.price) << "the dialog gets the full price";
        }
    }
}

TEST_F(PurchaseTest, TheShortFormsOnlyOpenTheDialog) {
    ui::UIWindow& shop = OpenShop("visible:FiftyFifty");
    // 3000 coins would cover 700, yet the dialog opens: this form does not weigh the price against
    // the balance and takes nothing.
    Rewards().CheckPurchase(&shop, 700);
    EXPECT_EQ(shop.GetCurrentState(), "hidden");
    Rewards().CheckPurchase(900);
    ASSERT_EQ(Dialog().requests.size(), 2u);
    EXPECT_EQ(Dialog().requests[0].winOld, &shop);
    // The short form has no state argument and passes plain visible, although the shop was open in
    // visible:FiftyFifty.
    EXPECT_EQ(Dialog().requests[0].state, "visible");
    EXPECT_EQ(Dialog().requests[0].lack, 700);
    // With no asking window the dialog receives null, so a dialog has to cope with having nothing
    // to return to.
    EXPECT_EQ(Dialog().requests[1].winOld, nullptr);
    EXPECT_EQ(Dialog().requests[1].lack, 900);
    EXPECT_EQ(registry().GetWindow("Window:NoCoins")->GetCurrentState(), "visible");
    EXPECT_EQ(SaveController::GetCoins(), 3000);
}

TEST_F(PurchaseTest, ANegativePriceIsRefused) {
    ui::UIWindow& shop = OpenShop("visible");
    LogCapture log;
    bool completed = false;
    // A plain comparison would let this through, since 3000 is more than -100, and subtracting the
    // price would then add 100 coins.
    Rewards().CheckPurchase(&shop, "visible", Reward(bonuses::Stars, 1), -100, [&] { completed = true; });
    EXPECT_EQ(SaveController::GetCoins(), 3000);
    EXPECT_EQ(SaveController::GetStars(), 35);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "negative price"));
}

TEST_F(PurchaseTest, WithoutTheDialogTheAskingWindowStays) {
    struct Case {
        const char* name;
        bool registerWindow;
    };
    // The dialog can be missing in two ways, with no window at all or with a window lacking the
    // component, and both must end the same.
    for (const Case& c : {Case{"no window registered", false}, Case{"window without the dialog", true}}) {
        SCOPED_TRACE(c.name);
        NewGame();
        Register("Window:BonusShop");
        if (c.registerWindow) Register("Window:NoCoins");
        registry().Init();
        ui::UIWindow& shop = *registry().GetWindow("Window:BonusShop");
        shop.Show("visible");
        LogCapture log;
        // A price well above the 3000 coins forces the refusal. The callback is empty because a
        // refused purchase does not run it.
        Rewards().CheckPurchase(&shop, "visible", Reward(bonuses::Stars, 1), 999999, {});
        // Hiding the shop with no dialog to take its place would leave the player without a
        // window.
        EXPECT_EQ(shop.GetCurrentState(), "visible");
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Window:NoCoins"));
        EXPECT_EQ(SaveController::GetCoins(), 3000);
    }
}

}  // namespace
