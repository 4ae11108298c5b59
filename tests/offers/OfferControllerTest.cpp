// OfferController with its two dialogs in the running engine: when a king
// pack may be offered, which variant the dialog shows on which date, the
// countdowns on the server clock (virtual, one-second frames), buying a
// pack, the frame of an owned pack, the explorer pack once per location, the
// start-up offer and the king sale's wait for the map.
#include <gtest/gtest.h>

#include <string>

#include "economy/CollectionController.h"
#include "economy/EconomyBehaviours.h"
#include "economy/EconomyTestSupport.h"
#include "engine/Button.h"
#include "engine/Localization.h"
#include "offers/KingOffer.h"
#include "offers/OfferController.h"
#include "offers/OfferDates.h"
#include "offers/Registration.h"
#include "offers/WindowOfferExplorer.h"
#include "offers/WindowOfferKing.h"
#include "ui/WindowController.h"

namespace {

using offers::OfferController;
using offers::OfferType;
using offers::UtcSeconds;
using persistence::SaveController;

// Runs the controller with its real windows and replaces its surroundings with hooks. The usual
// order in a test is the date, then the saved state, then Controller().Init(), because Init works
// out the running offers from both.
class Offers : public economy_test::EconomyTest {
protected:
    void SetUp() override {
        EconomyTest::SetUp();
        const std::filesystem::path assets = testsupport::AssetsDir();
        engine::Application::SetAssetsPath(assets);
        engine::Localization::SetFolder(assets / "localization");
        engine::Localization::SetLanguage("English");
        Wire();
    }
    // Kept apart from SetUp because a new or restarted game needs it again, so the tests call it
    // after each NewGame. Both sets of behaviours are registered before the windows are
    // initialised.
    void Wire() {
        ui::WindowController& windows = *ui::WindowController::Instance();
        economy::RegisterEconomyBehaviours(windows.Builder());
        offers::RegisterBehaviours(windows.Builder());
        windows.Init();
        economy::CollectionController& collections = *economy::CollectionController::Instance();
        collections.LoadAuthored(testsupport::AssetsDir() / "templates");
        collections.Init();
        // The hooks read the fixture's fields when they are called, so a test can change
        // mapOnScreen after wiring and the controller sees it. The rating dialog is reported as
        // not showing, and there is no player picture.
        Controller().SetHooks({.updateHud = [this] { ++hudRefreshes; },
                               .enableFade = [this](bool on) { fadeOn = on; },
                               .isMapOnScreen = [this] { return mapOnScreen; },
                               .isRateShowing = [] { return false; },
                               .playerPicture = {}});
    }
    // The server clock reads this UTC time from now on.
    void At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        server.Install(UtcSeconds(year, month, day, hour, minute, second), true);
    }
    // Four matches played and the tutorial done: a king pack may be offered.
    static void Veteran(int matches = 4) {
        // The loop starts at the saved counter and tops it up to the wanted number. A game already
        // at 4 gets no further match, so a second call does not overshoot.
        for (int i = SaveController::GetQuizCounter(); i < matches; ++i) SaveController::QuizCounter();
        SaveController::TutorialComplete();
    }
    void RestartAt(std::int64_t serverNow) {
        Restart();
        server.Install(serverNow, true);
        Wire();
    }

    static OfferController& Controller() { return *OfferController::Instance(); }
    static ui::UIWindow& Window(const char* id) { return *ui::WindowController::Instance()->GetWindow(id); }
    static ui::UIWindow& King() { return Window(OfferController::kKingWindowId); }
    static ui::UIWindow& Explorer() { return Window(OfferController::kExplorerWindowId); }
    static std::string Text(ui::UIWindow& w, const std::string& id) {
        engine::TextLabel* label = w.GetTextByName(id);
        // A missing label comes back as text with its id, so a wrong id shows in the failure
        // message and does not crash the test.
        return label != nullptr ? label->text : "<no " + id + ">";
    }
    static std::string WidgetState(ui::UIWindow& w, const std::string& id) {
        ui::UIWidget* widget = w.GetWidgetById(id);
        return widget != nullptr ? widget->GetCurrentState() : "<no " + id + ">";
    }
    static void Click(ui::UIWindow& w, const std::string& id) {
        ui::UIWidget* widget = w.GetWidgetById(id);
        auto* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
        ASSERT_NE(button, nullptr) << id;
        button->Click();
    }

    bool fadeOn = false;
    // Keeps its value through NewGame, so a test with several games sets it for each one that
    // depends on it.
    bool mapOnScreen = true;
};

TEST_F(Offers, AKingPackIsOfferedFromTheFourthMatchWithTheTutorialDoneUntilOneIsOwned) {
    struct Case {
        int matches;
        bool tutorial;
        const char* owned;
        bool expected;
    };
    // Four matches and the finished tutorial are both needed. Owning a king or Halloween pack ends
    // the offers, even a sale variant; owning the explorer pack does not.
    const Case cases[] = {
        {3, true, nullptr, false},         {4, false, nullptr, false},
        {4, true, nullptr, true},          {25, true, nullptr, true},
        {25, true, "OfferKingSale", false}, {25, true, "OfferHelloween", false},
        {25, true, "OfferExplorer", true},
    };
    for (const Case& c : cases) {
        // The match counter and the owned packs are saved, so each case needs a new game to start
        // from zero.
        NewGame();
        Wire();
        for (int i = 0; i < c.matches; ++i) SaveController::QuizCounter();
        if (c.tutorial) SaveController::TutorialComplete();
        if (c.owned != nullptr) SaveController::SetOfferOwned(c.owned);
        EXPECT_EQ(Controller().IsShowKingOffer(), c.expected)
            << c.matches << " matches, tutorial " << c.tutorial << ", owned " << (c.owned ? c.owned : "-");
    }
}

TEST_F(Offers, TheDialogShowsTheFirstVisibleVariantOfItsDateWithItsCountdown) {
    struct Case {
        const char* when;
        std::int64_t now;
        int kingSaleHours;  // a king sale running for that long, or 0
        const char* item;
        OfferType type;
        const char* state;
        const char* timer;      // the sale-timer widget
        const char* countdown;  // the start of its text after one second
    };
    // The countdown leaves out the last digit, so a second more or less does not matter. From 26
    // November 10:00 to 30 November 23:59:59 are 109:59:59. When several variants run, Black
    // Friday comes before the king sale, and the king sale before the Halloween sale; outside all
    // of them the plain pack is shown.
    const Case cases[] = {
        {"1 March", UtcSeconds(2026, 3, 1, 12), 0, "OfferKing", OfferType::King, "visible:crown", "hidden", ""},
        {"1 March, king sale", UtcSeconds(2026, 3, 1, 12), 24, "OfferKingSale", OfferType::King, "visible:crown", "visible",
         "23:59:5"},
        {"25 November 23:59", UtcSeconds(2026, 11, 25, 23, 59), 0, "OfferKing", OfferType::King, "visible:crown",
         "hidden", ""},
        {"26 November 10:00", UtcSeconds(2026, 11, 26, 10), 0, "OfferKingBlackFriday", OfferType::King, "visible:crown",
         "visible", "109:59:5"},
        {"26 November, king sale too", UtcSeconds(2026, 11, 26, 10), 24, "OfferKingBlackFriday", OfferType::King,
         "visible:crown", "visible", "109:59:5"},
        {"21 October", UtcSeconds(2026, 10, 21, 10), 0, "OfferHelloweenSale", OfferType::Helloween, "visible:halloween",
         "visible", "47:59:5"},
        {"21 October, king sale too", UtcSeconds(2026, 10, 21, 10), 24, "OfferKingSale", OfferType::King,
         "visible:crown", "visible", "23:59:5"},
        {"2 November", UtcSeconds(2026, 11, 2), 0, "OfferKing", OfferType::King, "visible:crown", "hidden", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        NewGame();
        server.Install(c.now, true);
        Wire();
        Veteran();
        if (c.kingSaleHours > 0) SaveController::SetOfferKingTimer(static_cast<int>(c.now) + c.kingSaleHours * 3600);
        Controller().Init();
        OfferType type = OfferType::None;
        // The call returns the item and also writes its type through the argument, which starts as
        // None so that a call leaving it untouched would fail the check.
        EXPECT_EQ(Controller().GetActualtKingItem(type).Name, c.item);
        EXPECT_EQ(type, c.type);
        Controller().ShowKingOffer();
        RunSeconds(1);
        EXPECT_EQ(King().GetCurrentState(), c.state);
        EXPECT_TRUE(fadeOn);
        EXPECT_EQ(WidgetState(King(), "Widget:OfferKing:SaleTimer"), c.timer);
        if (*c.countdown != '\0') {
            EXPECT_EQ(Text(King(), "Text:OfferKing:SaleTimer").rfind(c.countdown, 0), 0u)
                << Text(King(), "Text:OfferKing:SaleTimer");
        }
        EXPECT_EQ(Text(King(), "Text:OfferKing:Sale"), "-" + std::to_string(Controller().KingWindow()->Item().Sale) + "%");
        EXPECT_EQ(Controller().KingWindow()->Item().Name, c.item);
    }
}

TEST_F(Offers, SeasonalEndsAreSetInsideTheirPeriodsAndClearedOutside) {
    At(2026, 10, 21, 10);
    Veteran();
    Controller().Init();
    const std::int64_t now = UtcSeconds(2026, 10, 21, 10);
    EXPECT_EQ(SaveController::GetHelloweenEnd(), UtcSeconds(2026, 11, 1));
    // The sale within the Halloween period runs 48 hours from Init, to 23 October 10:00, while the
    // period itself runs to 1 November.
    EXPECT_EQ(SaveController::GetHelloweenEndSale(), now + 48 * 3600);
    EXPECT_EQ(SaveController::GetBlackFridayEndSale(), -1);
    // Started in November the next year: Halloween is over, Black Friday on.
    RestartAt(UtcSeconds(2026, 11, 27, 8));
    Controller().Init();
    EXPECT_EQ(SaveController::GetHelloweenEnd(), -1);
    EXPECT_EQ(SaveController::GetHelloweenEndSale(), -1);
    EXPECT_EQ(SaveController::GetBlackFridayEndSale(), UtcSeconds(2026, 11, 30, 23, 59, 59));
}

TEST_F(Offers, ADaysLongCountdownKeepsTimeAtSixtyFramesASecond) {
    At(2026, 11, 26, 10);
    Veteran();
    Controller().Init();
    Controller().ShowKingOffer();
    // 109:59:59 is 395999 s, where neighbouring float values lie 1/32 s apart. Taking 1/60 s off a
    // float of that size rounds to a whole 1/32 s, so 600 frames would take off 18.75 s instead of
    // 10. The tolerance of one second catches such a drift.
    engine->SetFrameClock(std::make_unique<engine::FixedFrameClock>(1.0 / 60.0));
    for (int frame = 0; frame < 600; ++frame) engine->Step();
    offers::KingOffer* countdown = Controller().AllKingOffers()[0]->Counter();
    ASSERT_NE(countdown, nullptr);
    const double expected = static_cast<double>(UtcSeconds(2026, 11, 30, 23, 59, 59) - server.Now());
    EXPECT_NEAR(countdown->GetTimer(), expected, 1.0) << "ten seconds of frames take ten seconds off";
}

TEST_F(Offers, AnEndedHalloweenSaleGivesWayToHalloweenAndTheNextCheckStartsANewOne) {
    At(2026, 10, 25, 12);
    Veteran();
    const std::int64_t now = UtcSeconds(2026, 10, 25, 12);
    // Called with an argument, GetHelloweenEndSale writes the end. Init finds a sale with three
    // seconds left and keeps it, where an unset end would have started one of 48 hours.
    SaveController::GetHelloweenEndSale(static_cast<int>(now + 3));
    Controller().Init();
    Controller().ShowKingOffer();
    ASSERT_EQ(Controller().KingWindow()->Item().Name, "OfferHelloweenSale");
    // Six seconds run past the end. The open dialog then changes by itself to the Halloween
    // variant without a sale, which has no sale timer.
    RunSeconds(6);
    EXPECT_EQ(SaveController::GetHelloweenEndSale(), -1);
    EXPECT_EQ(Controller().KingWindow()->Item().Name, "OfferHelloween") << "the open dialog moved on";
    EXPECT_EQ(King().GetCurrentState(), "visible:halloween");
    EXPECT_EQ(WidgetState(King(), "Widget:OfferKing:SaleTimer"), "hidden");
    // After the next match.
    Controller().CheckCustomOfferData();
    // The next sale is started by this check and not by the end of the old countdown. It runs 48
    // hours from the clock's current time.
    EXPECT_EQ(SaveController::GetHelloweenEndSale(), server.Now() + 48 * 3600);
}

TEST_F(Offers, AnEndedSaleOpensTheDialogOnlyOverTheMapAndOnlyWhileAPackMayBeOffered) {
    struct Case {
        const char* when;
        bool mapOnScreen;
        bool owned;
        bool opens;
    };
    for (const Case c : {Case{"on the map", true, false, true}, {"in a match", false, false, false},
                         {"bought meanwhile", true, true, false}}) {
        SCOPED_TRACE(c.when);
        NewGame();
        At(2026, 3, 1, 12);
        Wire();
        Veteran();
        SaveController::SetOfferKingTimer(static_cast<int>(server.Now()) + 3);
        Controller().Init();
        // Both conditions are set after Init, so they must be looked at when the sale ends and not
        // when its countdown started.
        mapOnScreen = c.mapOnScreen;
        if (c.owned) SaveController::SetOfferOwned("OfferKing");
        RunSeconds(6);
        EXPECT_EQ(SaveController::OfferKingTimer(), -1);
        EXPECT_EQ(King().IsActivateWindow(), c.opens);
        EXPECT_EQ(Controller().KingWindow()->Item().Name, "OfferKing");
    }
}

TEST_F(Offers, BuyingAKingPackOwnsItCreditsItAndMakesItsFrameCurrent) {
    At(2026, 3, 1, 12);
    Veteran();
    Controller().Init();
    const int coins = SaveController::GetCoins();
    const int stars = SaveController::GetStars();
    Controller().ShowKingOffer();
    RunSeconds(1);
    Click(King(), "Button:OfferKing:Buy");
    RunSeconds(1);
    EXPECT_TRUE(SaveController::IsOfferOwned("OfferKing"));
    EXPECT_FALSE(Controller().IsShowKingOffer());
    EXPECT_EQ(SaveController::GetCoins(), coins + 5000);
    EXPECT_EQ(SaveController::GetStars(), stars + 50);
    EXPECT_EQ(SaveController::GetCurrentFrame(), "Frame_King");
    EXPECT_FALSE(King().IsActivateWindow());
    EXPECT_FALSE(fadeOn);
    EXPECT_EQ(Text(King(), "Text:OfferKing:Price"), "$4.99");
}

TEST_F(Offers, AnOwnedPackWithoutACurrentFrameGetsItsFrameAtStartUp) {
    struct Case {
        const char* owned;
        const char* frame;
        const char* line;
    };
    for (const Case c : {Case{"OfferKingBlackFriday", "Frame_King", "Set king"},
                         {"OfferHelloweenSale", "Frame_Helloween", "Set helloween king"}}) {
        SCOPED_TRACE(c.owned);
        NewGame();
        Wire();
        // Marking the pack as owned directly skips the purchase, which would have set the frame.
        // Init finds the pack without a frame and supplies it, writing the line at error level.
        // The capture has to exist before Init to see that line.
        SaveController::SetOfferOwned(c.owned);
        economy_test::LogCapture log;
        Controller().Init();
        EXPECT_EQ(SaveController::GetCurrentFrame(), c.frame);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.line));
        // GetActualFrame gives the frame of the pack the dialog shows, not the player's current
        // one, so the two differ in the Halloween case.
        EXPECT_EQ(Controller().GetActualFrame(), "Frame_King") << "the dialog still shows the plain pack";
    }
}

TEST_F(Offers, TheExplorerPackIsOfferedOncePerNewlyOpenedLocation) {
    // Twenty matches, the three boosters and an opened location together make the explorer pack
    // available. MapLocation_3, saved last, is the location the purchase is remembered for.
    Veteran(20);
    SaveController::UpdateImunity(1);
    SaveController::UpdateFiftyFifty(1);
    SaveController::UpdateExtraTry();
    SaveController::SaveJustLocation("MapLocation_2");
    SaveController::SaveJustLocation("MapLocation_3");
    ASSERT_TRUE(SaveController::ExtraTryOpen());
    Controller().Init();
    ASSERT_TRUE(Controller().IsShowExplorerOffer());
    const int stars = SaveController::GetStars();
    Controller().ShowExplorerOffer();
    RunSeconds(1);
    ASSERT_TRUE(Explorer().IsActivateWindow());
    EXPECT_EQ(Text(Explorer(), "Text:OfferExplorer:Sale"), "-60%");
    // The containers are kept by reference, so the second showing is counted on the same objects:
    // 2 rewards in the upper row and 3 in the lower.
    auto& upper = Explorer().GetWidgetById("Root:OfferExplorer:UpperRewardContainer")->GetGameObject();
    auto& lower = Explorer().GetWidgetById("Root:OfferExplorer:LowerRewardContainer")->GetGameObject();
    EXPECT_EQ(upper.ChildCount(), 2u);
    EXPECT_EQ(lower.ChildCount(), 3u);
    Click(Explorer(), "Button:OfferExplorer:Buy");
    RunSeconds(1);
    // The location is remembered with the offer, which blocks the pack until another one is
    // opened; MapLocation_4 below brings it back.
    EXPECT_EQ(SaveController::OfferLocation(), "MapLocation_3");
    EXPECT_EQ(SaveController::GetStars(), stars + 30);
    EXPECT_FALSE(Controller().IsShowExplorerOffer());
    // Shown again, the rows are not filled twice.
    Controller().ShowExplorerOffer();
    RunSeconds(1);
    EXPECT_EQ(upper.ChildCount(), 2u);
    EXPECT_EQ(lower.ChildCount(), 3u);
    SaveController::SaveJustLocation("MapLocation_4");
    EXPECT_TRUE(Controller().IsShowExplorerOffer());
}

TEST_F(Offers, TheStartUpOfferTakesARunningVariantThenTheExplorerThenThePlainPack) {
    struct Case {
        const char* when;
        std::int64_t now;
        bool pendingCell;
        const char* opens;  // the window that opens, or nullptr
        const char* item;
    };
    // All three games also meet the explorer's conditions, so the first case shows that a running
    // variant goes first. A pending cell reward keeps both windows closed, even during Black
    // Friday.
    const Case cases[] = {
        {"Black Friday", UtcSeconds(2026, 11, 27), false, OfferController::kKingWindowId, "OfferKingBlackFriday"},
        {"no variant: the explorer", UtcSeconds(2026, 3, 1), false, OfferController::kExplorerWindowId, nullptr},
        {"a cell reward pending", UtcSeconds(2026, 11, 27), true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        NewGame();
        server.Install(c.now, true);
        Wire();
        Veteran(20);
        SaveController::UpdateImunity(1);
        SaveController::UpdateFiftyFifty(1);
        SaveController::UpdateExtraTry();
        SaveController::SaveJustLocation("MapLocation_2");
        if (c.pendingCell) SaveController::SetSelectCell("MapLocation_1:3");
        Controller().Init();
        Controller().ShowOffers();
        RunSeconds(1);
        EXPECT_EQ(King().IsActivateWindow(), c.opens == OfferController::kKingWindowId);
        EXPECT_EQ(Explorer().IsActivateWindow(), c.opens == OfferController::kExplorerWindowId);
        if (c.item != nullptr) { EXPECT_EQ(Controller().KingWindow()->Item().Name, c.item); }
    }
    // Without the explorer's conditions the plain pack is the start-up offer.
    NewGame();
    At(2026, 3, 1);
    Wire();
    // Four matches qualify for a king pack, and without the boosters and a new location the
    // explorer is out.
    Veteran();
    Controller().Init();
    Controller().ShowOffers();
    RunSeconds(1);
    EXPECT_TRUE(King().IsActivateWindow());
    EXPECT_EQ(Controller().KingWindow()->Item().Name, "OfferKing");
}

TEST_F(Offers, TheKingSaleStartsAtOnceAndShowsOnceTheMapIsOnScreen) {
    At(2026, 3, 1, 12);
    Veteran();
    Controller().Init();
    mapOnScreen = false;
    Controller().ShowKingOfferSale();
    // The 24 hours start with the call, so the time spent waiting for the map is taken from the
    // sale.
    EXPECT_EQ(SaveController::OfferKingTimer(), server.Now() + 24 * 3600);
    // The dialog waits as long as the map is hidden and opens within a second of its return,
    // without another call.
    RunSeconds(3);
    EXPECT_FALSE(King().IsActivateWindow());
    mapOnScreen = true;
    RunSeconds(1);
    EXPECT_TRUE(King().IsActivateWindow());
    EXPECT_EQ(Controller().KingWindow()->Item().Name, "OfferKingSale");
    int shown = 0;
    // The events of the whole test so far are searched, and the show event must be there once, not
    // once for each second of waiting.
    for (const auto& e : platform::AnalyticsSink::Events()) shown += e.name == "plimo_show_kingOffer_discount" ? 1 : 0;
    EXPECT_EQ(shown, 1);
    // Not offered (three matches): nothing starts.
    NewGame();
    Wire();
    Veteran(3);
    Controller().Init();
    // mapOnScreen is still true here, so the closed window is due to the missing fourth match.
    Controller().ShowKingOfferSale();
    RunSeconds(1);
    EXPECT_EQ(SaveController::OfferKingTimer(), -1);
    EXPECT_FALSE(King().IsActivateWindow());
}

}  // namespace
