// The shortage dialogs and the shops on the real catalogue and templates:
// the no-coins dialog's packs and numbers, the bonus shop's coin sale and
// its return after a shortfall, the coin shop's slots, the no-energy
// dialog's packs.
#include "EconomyTestSupport.h"
#include "economy/EconomyBehaviours.h"
#include "economy/EconomyHooks.h"
#include "economy/WIndowBonusShop.h"
#include "economy/WindowCoinShop.h"
#include "economy/WindowNoCoins.h"
#include "economy/WindowNoEnergy.h"
#include "economy/WindowNoStars.h"
#include "engine/Button.h"
#include "engine/Localization.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"
#include "support/TestPaths.h"

namespace economy_test {
namespace {

using persistence::SaveController;

// Numbers up to 99999 print in full. From 100000 on, the thousands are replaced by a K, so 250000
// reads 250K, and 12500000 still has one K (12500K). At 100000000 a second K takes the place of
// three more digits, giving 100KK.
TEST(GetPriceNumber, ShortensLargeNumbersToThousands) {
    struct Case {
        long long num;
        const char* text;
    };
    for (const Case c : {Case{0, "0"}, Case{99999, "99999"}, Case{100000, "100K"}, Case{250000, "250K"},
                         Case{12500000, "12500K"}, Case{100000000, "100KK"}})
        EXPECT_EQ(economy::WindowNoCoins::GetPriceNumber(c.num), c.text) << c.num;
}

// The sale is a percentage added on top of the base amount, not a share of the total: 1200 at 20%
// is 1000 + 200, not 960 + 240. Rounding may shift the split, but amount and bonus must still add
// up to the total. For example, 5000 / 1.1 is about 4545, the slot shows 4550, and the bonus is
// the remaining 450.
TEST(CoinShopSlot, SplitsTheBonusOutOfThePack) {
    struct Case {
        int total, sale, amount, bonus;
    };
    for (const Case c : {Case{1200, 20, 1000, 200}, Case{1200, 0, 1200, 0}, Case{5000, 10, 4550, 450},
                         Case{50000, 30, 38480, 11520}})
        EXPECT_EQ((std::pair{economy::WindowCoinShop::Split(c.total, c.sale).amount,
                             economy::WindowCoinShop::Split(c.total, c.sale).bonus}),
                  (std::pair{c.amount, c.bonus}))
            << c.total << " +" << c.sale << "%";
}

// Runs the dialogs on the real assets, with the services they call out to replaced by recorders.
// Tests drive the windows through Click and Text and then read the save, the window states and the
// recorders.
class ShopDialogs : public EconomyTest {
protected:
    void SetUp() override {
        EconomyTest::SetUp();
        const std::filesystem::path assets = testsupport::AssetsDir();
        engine::Application::SetAssetsPath(assets);
        engine::Localization::SetFolder(assets / "localization");
        engine::Localization::SetLanguage("English");
        ui::WindowController& windows = *ui::WindowController::Instance();
        // The behaviours go into the window builder before Init. Dialog later fetches them as
        // components of the windows' game objects.
        economy::RegisterEconomyBehaviours(windows.Builder());
        // The hooks write into this fixture through the captured this, so each test's SetUp
        // installs its own set. showTransition stays empty because no test here observes it.
        economy::EconomyHooks::Instance()->SetServices({.enableFade = [this](bool on) { fadeOn = on; },
                                                         .showTransition = {},
                                                         .switchToQuiz = [this] { ++matches; },
                                                         .showInventory = [this] { ++inventory; }});
        windows.Init();
    }
    // The id must name a window the controller knows, since the result is dereferenced at once.
    static ui::UIWindow& Window(const std::string& id) { return *ui::WindowController::Instance()->GetWindow(id); }
    template <class T>
    static T& Dialog(const std::string& id) {
        // T must be the behaviour attached to that window, for the same reason.
        return *Window(id).GetGameObject().GetComponent<T>();
    }
    // A missing label gives a marker holding its id instead of a null access, so a failed
    // comparison prints which label was not found.
    static std::string Text(const std::string& window, const std::string& id) {
        engine::TextLabel* label = Window(window).GetTextByName(id);
        return label != nullptr ? label->text : "<no label " + id + ">";
    }
    // Goes through the button component, as a tap would, and refuses a button that is inactive or
    // disabled. ADD_FAILURE does not stop the test, so callers wrap the call in ASSERT_TRUE to
    // keep later checks from running on a click that never happened.
    bool Click(const std::string& window, const std::string& id) {
        ui::UIWidget* widget = Window(window).GetWidgetById(id);
        auto* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
        if (button == nullptr || !button->IsActiveAndEnabled()) {
            ADD_FAILURE() << "no live button " << id << " in " << window;
            return false;
        }
        return button->Click();
    }
    // Holds the last value passed to enableFade, while the two counters below count calls.
    bool fadeOn = false;
    int matches = 0;
    int inventory = 0;
};

// The pack is chosen by the shortfall, not by the price. The edge lies between 999 and 1000:
// exactly 1000 already moves on to the second pack. A shortfall beyond the largest pack, such as
// ten million, still gets the fourth one.
TEST_F(ShopDialogs, TheNoCoinsDialogOffersThePackThatCoversTheShortfall) {
    struct Case {
        int shortfall;
        const char* pack;
        const char* sale;
    };
    SaveController::UpdateCoins(100);
    for (const Case c : {Case{500, "CoinsPack_1", "CoinsPackSale_1"}, Case{999, "CoinsPack_1", "CoinsPackSale_1"},
                         Case{1000, "CoinsPack_2", "CoinsPackSale_2"}, Case{20000, "CoinsPack_4", "CoinsPackSale_4"},
                         Case{10000000, "CoinsPack_4", "CoinsPackSale_4"}}) {
        auto& dialog = Dialog<economy::WindowNoCoins>("Window:NoCoins");
        // The last argument is the full price. With 100 coins held, a price of 600 makes a
        // shortfall of 500. The null first argument means no window asked for the coins, so there
        // is none to return to after the purchase.
        dialog.SetData(nullptr, "visible", 100 + c.shortfall);
        ASSERT_TRUE(dialog.DefaultPack().has_value());
        EXPECT_EQ(dialog.DefaultPack()->Name, c.pack) << c.shortfall;
        ASSERT_TRUE(dialog.SalePack().has_value());
        EXPECT_EQ(dialog.SalePack()->Name, c.sale);
        // Searches for the number inside the text because the words around it come from the
        // localization.
        EXPECT_NE(Text("Window:NoCoins", "Text:NoCoins:DefaultOffer:Description").find(std::to_string(c.shortfall)),
                  std::string::npos);
    }
    // The labels still show the last case of the loop, so these numbers belong to the fourth pack
    // and its sale counterpart.
    EXPECT_EQ(Text("Window:NoCoins", "Text:NoCoins:DefaultOffer:CoinsAmount"), "50000");
    EXPECT_EQ(Text("Window:NoCoins", "Text:NoCoins:CustomOffer:Sale"), "-60%");
    EXPECT_EQ(Text("Window:NoCoins", "Text:NoCoins:CustomOffer:FirstRewardAmount"), "80000");
    EXPECT_EQ(Text("Window:NoCoins", "Text:NoCoins:CustomOffer:SecondRewardAmount"), "150");
    // Show has not been called yet, so SetData alone turned the fade on.
    EXPECT_TRUE(fadeOn);
    Window("Window:NoCoins").Show("visible");
    ASSERT_TRUE(Click("Window:NoCoins", "Button:NoCoins:Buy:DefaultOffer"));
    EXPECT_EQ(SaveController::GetCoins(), 100 + 50000);
    EXPECT_EQ(Window("Window:NoCoins").GetCurrentState(), "hidden");
    EXPECT_FALSE(fadeOn);  // nothing asked: the fade goes
}

TEST_F(ShopDialogs, ABonusBoughtForMoreCoinsThanHeldComesBackToTheShopInTheSameState) {
    auto& shop = Dialog<economy::WIndowBonusShop>("Window:BonusShop");
    Window("Window:BonusShop").Show("visible:Immunity");
    shop.LoadDataImmunity();
    // The price is read from the loaded item, so the one-coin-short and exact-price steps below
    // hold whatever the catalogue charges.
    const int price = shop.CurrentItem().hardValue.Val();
    EXPECT_EQ(Text("Window:BonusShop", "Text:BonusShop:Bonus:Price"), std::to_string(price));
    EXPECT_EQ(Text("Window:BonusShop", "Text:BonusShop:Bonus:Amount"), "x3");
    EXPECT_EQ(Text("Window:BonusShop", "Text:BonusShop:Offer:Bonus:Amount"), "x10");
    EXPECT_EQ(Text("Window:BonusShop", "Text:BonusShop:Offer:Sale"), "-40%");
    // One coin short is the tightest refusal: the purchase must give no immunity and hand over to
    // the no-coins dialog.
    SaveController::UpdateCoins(price - 1);
    const int immunity = SaveController::GetImunity();
    ASSERT_TRUE(Click("Window:BonusShop", "Button:BonusShop:Buy:Bonus"));
    EXPECT_EQ(Window("Window:NoCoins").GetCurrentState(), "visible");
    EXPECT_EQ(Window("Window:BonusShop").GetCurrentState(), "hidden");
    EXPECT_EQ(SaveController::GetImunity(), immunity);
    ASSERT_TRUE(Click("Window:NoCoins", "Button:BonusShop:Close"));
    // The state returns with its Immunity suffix, so the player lands on the same bonus and not on
    // a default page.
    EXPECT_EQ(Window("Window:BonusShop").GetCurrentState(), "visible:Immunity");
    EXPECT_EQ(Window("Window:NoCoins").GetCurrentState(), "hidden");
    // With the coins it is bought and the inventory comes back.
    SaveController::UpdateCoins(price);
    RunSeconds(1);  // the animation end lets the shop sell again
    ASSERT_TRUE(Click("Window:BonusShop", "Button:BonusShop:Buy:Bonus"));
    EXPECT_EQ(SaveController::GetImunity(), immunity + 3);
    EXPECT_EQ(SaveController::GetCoins(), 0);
    EXPECT_EQ(inventory, 1);
}

// Extra try is sold as time, so the amount labels show a duration where other bonuses show a
// count: one hour in the single pack, one day in the offer.
TEST_F(ShopDialogs, TheExtraTryPackShowsDurations) {
    auto& shop = Dialog<economy::WIndowBonusShop>("Window:BonusShop");
    shop.LoadDataExtraTry();
    EXPECT_EQ(Text("Window:BonusShop", "Text:BonusShop:Bonus:Amount"), persistence::Misc::GetTimeLoc(3600));
    EXPECT_EQ(Text("Window:BonusShop", "Text:BonusShop:Offer:Bonus:Amount"), persistence::Misc::GetTimeLoc(86400));
}

TEST_F(ShopDialogs, TheCoinShopFillsItsFourSlotsAndSellsThem) {
    Window("Window:CoinShop").Show("visible");
    RunSeconds(1);
    // These are base amounts without the bonus. Slot 2 shows 4550 and +10%, yet buying it below
    // credits the full 5000.
    const char* amounts[] = {"1000", "4550", "16680", "38480"};
    const char* sales[] = {"+0%", "+10%", "+20%", "+30%"};
    for (int n = 1; n <= 4; ++n) {
        const std::string slot = std::to_string(n);
        EXPECT_EQ(Text("Window:CoinShop", "Text:CoinShop:Amount:pt" + slot), amounts[n - 1]) << n;
        EXPECT_EQ(Text("Window:CoinShop", "Text:CoinShop:Sale:pt" + slot), sales[n - 1]) << n;
        EXPECT_FALSE(Text("Window:CoinShop", "Text:CoinShop:Price:pt" + slot).empty());
    }
    const int coins = SaveController::GetCoins();
    ASSERT_TRUE(Click("Window:CoinShop", "Button:CoinShop:Buy:pt2"));
    EXPECT_EQ(SaveController::GetCoins(), coins + 5000);
    // Set by hand so that the check after closing proves the close turned the fade off, and not
    // that it was never on.
    fadeOn = true;
    ASSERT_TRUE(Click("Window:CoinShop", "Button:BonusShop:Close"));
    EXPECT_EQ(Window("Window:CoinShop").GetCurrentState(), "hidden");
    EXPECT_FALSE(fadeOn);
}

TEST_F(ShopDialogs, TheNoEnergyDialogSellsEnergyAndStartsAMatch) {
    auto& dialog = Dialog<economy::WindowNoEnergy>("Window:NoEnergy");
    dialog.UpdateData();
    Window("Window:NoEnergy").Show("visible");
    EXPECT_EQ(Text("Window:NoEnergy", "Text:NoEnergy:OfferSmall:Price"), "300");
    EXPECT_EQ(Text("Window:NoEnergy", "Text:NoEnergy:OfferSmall:EnergyAmount"), "+3");
    EXPECT_EQ(Text("Window:NoEnergy", "Text:NoEnergy:OfferBig:Price"), "700");
    EXPECT_EQ(Text("Window:NoEnergy", "Text:NoEnergy:OfferBig:EnergyAmount"), "+10");
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    // Clicking an offer only selects it. Continue then acts on the selection, so both clicks are
    // needed to buy.
    ASSERT_TRUE(Click("Window:NoEnergy", "Button:NoEnergy:OfferSmall"));
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    // Short of coins: the no-coins dialog, which gives the dialog back.
    SaveController::UpdateCoins(299);
    const int energy = SaveController::GetEnergy();
    ASSERT_TRUE(Click("Window:NoEnergy", "Button:NoEnergy:Continue"));
    EXPECT_EQ(Window("Window:NoCoins").GetCurrentState(), "visible");
    EXPECT_EQ(matches, 0);
    ASSERT_TRUE(Click("Window:NoCoins", "Button:BonusShop:Close"));
    EXPECT_EQ(Window("Window:NoEnergy").GetCurrentState(), "visible");
    SaveController::UpdateCoins(300);
    // The offer is selected afresh, so the test does not rely on the earlier choice surviving the
    // detour. The 300 coins match the price exactly and must end at 0, with the match starting
    // straight from the purchase.
    ASSERT_TRUE(Click("Window:NoEnergy", "Button:NoEnergy:OfferSmall"));
    ASSERT_TRUE(Click("Window:NoEnergy", "Button:NoEnergy:Continue"));
    EXPECT_EQ(SaveController::GetEnergy(), energy + 3);
    EXPECT_EQ(SaveController::GetCoins(), 0);
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(Window("Window:NoEnergy").GetCurrentState(), "hidden");
}

TEST_F(ShopDialogs, TheNoStarsDialogsPlayActsOnce) {
    auto& dialog = Dialog<economy::WindowNoStars>("Window:NoStars");
    dialog.SetData(7);
    Window("Window:NoStars").Show("visible");
    EXPECT_NE(Text("Window:NoStars", "NoStarDescription").find('7'), std::string::npos);
    ASSERT_TRUE(Click("Window:NoStars", "Button:NoStars:Play"));
    // Called directly because the dialog is hidden by now and Click would reject its button. The
    // inventory count must stay at 1.
    dialog.Play();
    EXPECT_EQ(inventory, 1);
    EXPECT_EQ(Window("Window:NoStars").GetCurrentState(), "hidden");
}

}  // namespace
}  // namespace economy_test
