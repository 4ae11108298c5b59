// The map on the real authored data: a new game's map, buying cells with
// and without enough stars, a stop between the reward dialog and its
// collection, chests for stars and coins, gateways, the camera and the
// location completion event.
#include <algorithm>

#include "MapTestSupport.h"
#include "core/CustomInputManager.h"
#include "map/CloudController.h"
#include "economy/WindowNoStars.h"
#include "map/WindowMapCellReward.h"
#include "map/WindowMapChest.h"
#include "persistence/LocationSettings.h"

namespace map_test {
namespace {

constexpr const char* kFirst = "MapLocation_1";
constexpr const char* kSecond = "MapLocation_2";

// Builds the location's name from its number, so that the price check can compare the same cell
// index in neighbouring locations.
int PriceOf(int location, int index) {
    return Cell("MapLocation_" + std::to_string(location), index).Price();
}

TEST_F(MapTest, ANewGameOpensOnlyTheFirstLocationWithCellZeroBought) {
    for (map::Location* location : Map().LocationsInMapOrder())
        EXPECT_EQ(SaveController::IsOpenLocation(location->GetID()), location->GetID() == kFirst) << location->GetID();
    EXPECT_EQ(State(Cell(kFirst, 0)), "complete");
    EXPECT_TRUE(Cell(kFirst, 0).IsBought());
    EXPECT_EQ(State(Cell(kFirst, 1)), "open:highlight");  // 35 stars cover it
    EXPECT_TRUE(Cell(kFirst, 1).IsOpen());
    EXPECT_EQ(State(Cell(kFirst, 2)), "lock");
    EXPECT_EQ(State(Cell(kSecond, 0)), "lock");
    // The content is only as tall as the one open location, so the player can't scroll to the
    // closed ones.
    EXPECT_EQ(engine::RectTransform::Of(*Map().Content())->Size().y, Loc(kFirst).Height());
    EXPECT_EQ(Map().LocationsInMapOrder().size(), 6u);
}

TEST_F(MapTest, EveryLocationIsAuthoredWithinItsLimits) {
    // 15 to 30 cells each; a gateway whose OpenCells name cells of the
    // location and whose key price the location's keys can pay.
    for (map::Location* location : Map().LocationsInMapOrder()) {
        const auto& cells = location->Cells();
        EXPECT_GE(cells.size(), 15u) << location->GetID();
        EXPECT_LE(cells.size(), 30u) << location->GetID();
        // Adds up the keys given as rewards in this location. They are compared below with the
        // number of cells its gateway names.
        int keys = 0;
        const persistence::Param* gate = nullptr;
        for (const auto& record : cells) {
            // Stops the test here when data is absent, because the next line dereferences it.
            ASSERT_TRUE(record._CellBase->HasData()) << record.CellName;
            const persistence::Param& data = *record._CellBase->GetCellData();
            for (const auto& r : data.reward)
                if (r.bonus == persistence::bonuses::Key) keys += r.quantity.Val();
            if (data._CellType == persistence::CellType::GateWay) gate = &data;
            // Every reward kind shown on the map has its title and description.
            for (const auto& r : data.reward) {
                // Checks the texts through the dialog's own key functions, so a reward kind
                // without a translation fails here and not in front of the player.
                EXPECT_TRUE(engine::Localization::Translate(map::WindowMapCellReward::TitleKey(r.bonus)).has_value());
                EXPECT_TRUE(engine::Localization::Translate(map::WindowMapCellReward::DescriptionKey(r.bonus)).has_value());
            }
        }
        // The gateway is dereferenced below, so a location without one has to end the test.
        ASSERT_NE(gate, nullptr) << location->GetID();
        EXPECT_EQ(gate->reward.size(), 3u);
        EXPECT_GE(keys, static_cast<int>(gate->OpenCells.size())) << location->GetID();
        // The gateway refers to cells by name. A name that matches no cell of the same location
        // would be a condition that can't be met.
        for (const std::string& name : gate->OpenCells)
            EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const auto& c) { return c.CellName == name; }))
                << name;
    }
    // Prices rise from location to location.
    for (int loc = 2; loc <= 6; ++loc) EXPECT_GT(PriceOf(loc, 10), PriceOf(loc - 1, 10)) << loc;
}

// One purchase attempt. The stars are given relative to the price, so the cases hold when the
// authored prices change.
struct StarsCase {
    int spare;               // stars beyond the price (negative: short)
    // "open:highlight" marks a cell the stars can pay for, plain "open" one that is reachable but
    // too dear.
    const char* look;        // the cell's state before the click
    bool bought;
};

class CellPurchase : public MapTest, public testing::WithParamInterface<StarsCase> {};

TEST_P(CellPurchase, TakesTheStarsOnceTheRewardIsCollectedOrAsksForWhatIsShort) {
    map::CellBase& cell = Cell(kFirst, 1);
    const int price = cell.Price();
    // Sets the total and doesn't add to it, so the stars of the new game play no part.
    SaveController::UpdateStars(price + GetParam().spare);
    // The looks are worked out anew only on this call; a change of the save alone doesn't repaint
    // the cells.
    Map().UpdateAllLocation();
    EXPECT_EQ(State(cell), GetParam().look);
    // Reads as an implication: when the case can pay, the map must report stars. Otherwise either
    // answer passes.
    EXPECT_EQ(Map().GetHasStars(), GetParam().bought || Map().GetHasStars());
    ASSERT_TRUE(Click(cell.ButtonId()));
    // The short case ends here. The click leads to the dialog that names the missing amount, 1 for
    // a spare of -1, and leaves stars and cell untouched.
    if (!GetParam().bought) {
        EXPECT_EQ(Window("Window:NoStars").GetCurrentState(), "visible");
        EXPECT_EQ(Dialog<economy::WindowNoStars>("Window:NoStars").Lack(), -GetParam().spare);
        EXPECT_EQ(SaveController::GetStars(), price + GetParam().spare);
        EXPECT_FALSE(cell.IsBought());
        return;
    }
    EXPECT_NE(Window("Window:MapCellReward").GetCurrentState(), "hidden");
    EXPECT_EQ(SaveController::GetStars(), price + GetParam().spare);  // not taken before the collection
    // A second cell tapped while the dialog shows does nothing.
    Cell(kFirst, 2).OnClick();
    // The record of the pending purchase still names cell 1, as location, colon and index. The
    // restart tests depend on it.
    EXPECT_EQ(SaveController::GetLastOpenCell().value_or(""), std::string(kFirst) + ":1");
    ASSERT_TRUE(Click("Button:MapCellReward:Collect"));
    // Paid at the collection, once: with a spare of 7 the total goes from price + 7 to 7.
    EXPECT_EQ(SaveController::GetStars(), GetParam().spare);
    EXPECT_EQ(State(cell), "complete");
    EXPECT_TRUE(SaveController::IsOpenCell(kFirst, 1));
    // The next cell becomes reachable but isn't bought. IsOpen on a cell means reachable, while
    // IsOpenCell on the save means bought.
    EXPECT_TRUE(Cell(kFirst, 2).IsOpen());
    EXPECT_FALSE(SaveController::IsOpenCell(kFirst, 2));
    // A cleared record may be absent or an empty string, and both count as nothing pending.
    EXPECT_FALSE(SaveController::GetLastOpenCell().has_value() && !SaveController::GetLastOpenCell()->empty());
    EXPECT_GE(SaveController::GetImunity(), 2);  // cell 1 gives immunity
}

// Exactly the price, one star short, and a surplus. The first two sit on either side of the
// boundary.
INSTANTIATE_TEST_SUITE_P(Stars, CellPurchase,
                         testing::Values(StarsCase{0, "open:highlight", true}, StarsCase{-1, "open", false},
                                         StarsCase{7, "open:highlight", true}));

TEST_F(MapTest, AStopBetweenTheRewardDialogAndItsCollectionBringsTheDialogBackAndTakesTheStarsOnce) {
    SaveController::UpdateStars(20);
    const int price = Cell(kFirst, 1).Price();
    ASSERT_TRUE(Click(Cell(kFirst, 1).ButtonId()));
    ASSERT_EQ(SaveController::GetLastOpenCell().value_or(""), std::string(kFirst) + ":1");
    // Stops with the dialog open. Nothing has been paid yet, so the 20 stars are intact and only
    // the record of the chosen cell tells that a purchase was under way.
    Restart();
    EXPECT_EQ(SaveController::GetStars(), 20);
    // Start-up reopens the recorded cell.
    Map().ForceOpenCell(kFirst, 1);
    EXPECT_NE(Window("Window:MapCellReward").GetCurrentState(), "hidden");
    ASSERT_TRUE(Click("Button:MapCellReward:Collect"));
    EXPECT_EQ(SaveController::GetStars(), 20 - price);
    // The second restart shows that payment, cell and cleared record were all saved, so nothing is
    // charged again.
    Restart();
    EXPECT_EQ(SaveController::GetStars(), 20 - price);
    EXPECT_EQ(State(Cell(kFirst, 1)), "complete");
    EXPECT_TRUE(SaveController::GetLastOpenCell().value_or("").empty());
}

TEST_F(MapTest, UnknownLocationsAreLoggedNotCrashed) {
    // The authored map has six locations, so this name finds none. Both calls must return without
    // opening the reward dialog.
    Map().ForceOpenCell("MapLocation_99", 1);
    Map().TutorialClick("MapLocation_99", 1);
    EXPECT_EQ(Window("Window:MapCellReward").GetCurrentState(), "hidden");
}

// What one way of paying yields. A false in the first field means coins.
struct ChestCase {
    bool stars;
    int keys, immunity, fifty;  // gained
};

class ChestPurchase : public MapTest, public testing::WithParamInterface<ChestCase> {};

TEST_P(ChestPurchase, SellsTheKeysForStarsAndEverythingForCoins) {
    map::CellBase& chest = Cell(kFirst, 17);
    // The test relies on cell 17 being a chest. If the data is rearranged, it stops here with a
    // clear cause.
    ASSERT_EQ(chest.GetCellData()->_CellType, persistence::CellType::Gift);
    const int starPrice = chest.GiftPrice(persistence::bonuses::Stars);
    const int coinPrice = chest.GiftPrice(persistence::bonuses::Coins);
    // Gives exactly the price in both currencies, so the one used must fall to 0 and the other
    // must stay untouched.
    SaveController::UpdateStars(starPrice);
    SaveController::UpdateCoins(coinPrice);
    // Taken before the purchase and compared as differences, so whatever the save held at the
    // start drops out.
    const int keys = SaveController::GetKey(), immunity = SaveController::GetImunity(),
              fifty = SaveController::GetFiftyFifty();
    ASSERT_TRUE(Click(chest.ButtonId()));
    auto& dialog = Dialog<map::WindowMapChest>("Window:MapChest");
    EXPECT_EQ(dialog.CurrentState(), 1);  // opens on coins
    // The dialog opens on the coin offer, so only the star case has to switch.
    if (GetParam().stars) { ASSERT_TRUE(Click("Button:MapChest:Offer:Stars")); }
    ASSERT_TRUE(Click("Button:MapChest:Open"));
    EXPECT_EQ(SaveController::GetKey() - keys, GetParam().keys);
    EXPECT_EQ(SaveController::GetImunity() - immunity, GetParam().immunity);
    EXPECT_EQ(SaveController::GetFiftyFifty() - fifty, GetParam().fifty);
    EXPECT_EQ(SaveController::GetStars(), GetParam().stars ? 0 : starPrice);
    EXPECT_EQ(SaveController::GetCoins(), GetParam().stars ? coinPrice : 0);
    EXPECT_EQ(State(chest), "complete");
    EXPECT_TRUE(SaveController::IsOpenCell(kFirst, 17));
    EXPECT_EQ(Window("Window:MapChest").GetCurrentState(), "hidden");
}

// For stars the chest gives one key alone. For coins it gives the key, one immunity and two
// fifty-fifties.
INSTANTIATE_TEST_SUITE_P(Options, ChestPurchase,
                         testing::Values(ChestCase{true, 1, 0, 0}, ChestCase{false, 1, 1, 2}));

TEST_F(MapTest, AChestShortOfStarsAsksForThemAndTakesNothing) {
    map::CellBase& chest = Cell(kFirst, 17);
    // Three stars are below the price, so the dialog must ask for the price less 3 and leave those
    // three in the save.
    SaveController::UpdateStars(3);
    ASSERT_TRUE(Click(chest.ButtonId()));
    ASSERT_TRUE(Click("Button:MapChest:Offer:Stars"));
    ASSERT_TRUE(Click("Button:MapChest:Open"));
    EXPECT_EQ(Window("Window:NoStars").GetCurrentState(), "visible");
    EXPECT_EQ(Dialog<economy::WindowNoStars>("Window:NoStars").Lack(), chest.GiftPrice(persistence::bonuses::Stars) - 3);
    EXPECT_EQ(SaveController::GetStars(), 3);
    EXPECT_FALSE(chest.IsBought());
}

// Buys every path cell of the first location through the save (the cells
// the gateway names among them).
void BuyPath(const std::string& id) {
    // Writes straight into the save, with no stars spent and no dialog shown. Chests and the
    // gateway are left out, so the gateway remains to be bought by the test.
    for (const auto& record : Loc(id).Cells())
        if (record._CellBase->GetCellData()->_CellType == persistence::CellType::Cell)
            SaveController::OpenLocation(id, static_cast<std::uint8_t>(record._CellBase->Index()));
    // The save was changed behind the map's back, so the cells need this refresh before a test
    // looks at them.
    Map().UpdateAllLocation();
}

// Finds the gateway by its type, because its index is a matter of the authored data. It throws
// when there is none, as a reference can't stand for "not found".
map::CellBase& Gate(const std::string& id) {
    for (const auto& record : Loc(id).Cells())
        if (record._CellBase->GetCellData()->_CellType == persistence::CellType::GateWay) return *record._CellBase;
    throw std::logic_error("no gateway");
}

TEST_F(MapTest, AGatewayWantsItsKeysAndOpensTheNextLocationForGood) {
    BuyPath(kFirst);
    map::CellBase& gate = Gate(kFirst);
    EXPECT_EQ(State(gate), "open:highlight");  // its cells are bought
    // One key short. The dialog still opens, to show how many are there and how many are wanted.
    SaveController::UpdateKeys(gate.Price() - 1);
    ASSERT_TRUE(Click(gate.ButtonId()));
    EXPECT_EQ(Window("Window:MapGate").GetCurrentState(), "visible");
    // The counter reads owned, slash, price: with a price of 3 it would show "2/3".
    EXPECT_EQ(Window("Window:MapGate").GetTextByName("Text:MapGate:KeysCounter")->text,
              std::to_string(gate.Price() - 1) + "/" + std::to_string(gate.Price()));
    ASSERT_TRUE(Click("Button:MapGate:Close"));
    SaveController::UpdateKeys(gate.Price());
    // The same click with enough keys brings the dialog up in its complete state, the one from
    // which the gateway is opened.
    ASSERT_TRUE(Click(gate.ButtonId()));
    EXPECT_EQ(Window("Window:MapGate").GetCurrentState(), "visible:complete");
    // Opening leads on to the reward dialog. The keys, the gateway and the next location are
    // checked only after the collection there.
    ASSERT_TRUE(Click("Button:MapGate:Open"));
    ASSERT_TRUE(Click("Button:MapCellReward:Collect"));
    EXPECT_EQ(SaveController::GetKey(), 0);
    EXPECT_TRUE(gate.IsBought());
    EXPECT_TRUE(SaveController::IsOpenLocation(kSecond));
    EXPECT_TRUE(Cell(kSecond, 0).IsOpen());
    // The event name is joined without a separator, "map_gateMapLocation_1", and is sent once.
    EXPECT_EQ(Events(std::string("map_gate") + kFirst), 1);
    // The content grows by the newly opened location. Two locations of equal height make twice the
    // first one's.
    EXPECT_EQ(engine::RectTransform::Of(*Map().Content())->Size().y, 2 * Loc(kFirst).Height());
    Restart();
    EXPECT_TRUE(SaveController::IsOpenLocation(kSecond));
    EXPECT_EQ(State(Gate(kFirst)), "complete");
    EXPECT_TRUE(Cell(kSecond, 0).IsOpen());  // reopened although its list is empty
}

TEST_F(MapTest, TheLastLocationsGatewayOpensNothingFurther) {
    const std::string last = "MapLocation_6";
    // Opens the last location without playing through those before it, which stay closed.
    SaveController::SaveJustLocation(last);
    SaveController::OpenLocation(last, static_cast<std::uint8_t>(Gate(last).Index()));
    Map().UpdateAllLocation();
    EXPECT_EQ(State(Gate(last)), "complete");
    int open = 0;
    for (map::Location* location : Map().LocationsInMapOrder()) open += SaveController::IsOpenLocation(location->GetID());
    // The first location, open since the new game, and the last one. The bought gateway has no
    // location after it, so the count doesn't grow.
    EXPECT_EQ(open, 2);
}

TEST_F(MapTest, TheCompletionEventIsSentAtThePurchaseThatCompletesTheCells) {
    const auto& cells = Loc(kFirst).Cells();
    // Collects the indices of the plain cells. Chests and the gateway don't count towards
    // completion.
    std::vector<int> star;
    for (const auto& record : cells)
        if (record._CellBase->GetCellData()->_CellType == persistence::CellType::Cell) star.push_back(record._CellBase->Index());
    // Leaves the last two cells unbought: with five, i runs over 0, 1 and 2. The sum stands on the
    // left because a subtraction from an unsigned size would wrap around for a short list.
    for (std::size_t i = 0; i + 2 < star.size(); ++i) SaveController::OpenLocation(kFirst, static_cast<std::uint8_t>(star[i]));
    Map().UpdateAllLocation();
    SaveController::UpdateStars(1000);
    const std::string event = std::string("all_cells_") + kFirst;
    // These two are bought through the dialogs, because the event belongs to the purchase and not
    // to the save. It must be absent after the first and present after the second.
    for (int k : {star[star.size() - 2], star.back()}) {
        ASSERT_TRUE(Click(Cell(kFirst, k).ButtonId()));
        ASSERT_TRUE(Click("Button:MapCellReward:Collect"));
        EXPECT_EQ(Events(event), k == star.back() ? 1 : 0) << k;
    }
    // A chest bought afterwards sends nothing more.
    ASSERT_TRUE(Click(Cell(kFirst, 17).ButtonId()));
    ASSERT_TRUE(Click("Button:MapChest:Open"));
    EXPECT_EQ(Events(event), 1);
}

TEST_F(MapTest, HasStarsFollowsWhatThePlayerCanPay) {
    struct Case {
        int stars, coins;
        bool has;
    };
    // Either currency is enough by itself, at 5 stars or at 600 coins. One below both limits, 4
    // and 599, is not enough, and the two aren't added together.
    for (const Case c : {Case{0, 0, false}, Case{5, 0, true}, Case{0, 600, true}, Case{4, 599, false}}) {
        SaveController::UpdateStars(c.stars);
        SaveController::UpdateCoins(c.coins);
        Map().UpdateAllLocation();
        EXPECT_EQ(Map().GetHasStars(), c.has) << c.stars << " stars, " << c.coins << " coins";
    }
}

TEST(MapCamera, CentresTheTargetWithinTheScrollRange) {
    struct Case {
        // Target position, height of the view, scroll range and the expected offset. Positions
        // below the top are negative.
        float y, view, range, offset;
    };
    // The offset is -y less half the view, kept between 0 and the range. For -1000 that is 1000 -
    // 480 = 520. For -100 it would be -380 and becomes 0, and for -1310 it would be 830 and
    // becomes 540.
    for (const Case c : {Case{-100, 960, 540, 0}, Case{-1310, 960, 540, 540}, Case{-1000, 960, 1500, 520},
                         Case{-700, 960, 0, 0}})
        EXPECT_FLOAT_EQ(map::MapController::CameraOffset(c.y, c.view, c.range), c.offset) << c.y;
}

TEST_F(MapTest, TheCameraGoesToTheNextCellOrAPayableGatewayElseStaysAtTheStart) {
    engine::ScrollView& scroll = *Map().Scroll();
    // A new game: cell 1 lies low in the first location, so the view rests at the start.
    Map().UpdateCamera();
    // The start of the map is its lower end, so resting there means the full scroll range, while
    // offset 0 is the top.
    EXPECT_FLOAT_EQ(scroll.Offset(), scroll.ScrollRange());
    // The whole path bought, the second location open: the gateway of the
    // first is bought, so the camera looks for the second's first cell.
    BuyPath(kFirst);
    // Buying the gateway through the save is what opens the second location, so a next cell exists
    // there.
    SaveController::OpenLocation(kFirst, static_cast<std::uint8_t>(Gate(kFirst).Index()));
    Map().UpdateAllLocation();
    Map().UpdateCamera();
    // With a range of 0 the start and the top would be the same offset, and the comparison below
    // would mean nothing.
    ASSERT_GT(scroll.ScrollRange(), 0.0f);
    const float onSecond = scroll.Offset();
    EXPECT_LT(onSecond, scroll.ScrollRange());  // moved up the map
    // Nothing to buy anywhere, keys for the second's gateway: the gateway.
    BuyPath(kSecond);
    for (const auto& record : Loc(kSecond).Cells()) (void)record;
    SaveController::UpdateKeys(0);
    Map().UpdateAllLocation();
    Map().UpdateCamera();
    EXPECT_FLOAT_EQ(scroll.Offset(), scroll.ScrollRange());  // too few keys: the start
    // Exactly the price is enough to make the gateway a target. The camera is asked again without
    // a refresh of the cells, so it reads the keys afresh.
    SaveController::UpdateKeys(Gate(kSecond).Price());
    Map().UpdateCamera();
    EXPECT_LT(scroll.Offset(), scroll.ScrollRange());
}

TEST_F(MapTest, DraggingScrollsAndGlidesToAStopAtTheEnds) {
    // Opens the second location first, so the content is two locations tall and there is room to
    // scroll.
    BuyPath(kFirst);
    SaveController::OpenLocation(kFirst, static_cast<std::uint8_t>(Gate(kFirst).Index()));
    Map().UpdateAllLocation();
    engine::ScrollView& scroll = *Map().Scroll();
    scroll.SetOffset(scroll.ScrollRange());
    // A negative drag lowers the offset, towards the top of the map.
    scroll.DragBy(-300.0f);
    EXPECT_FLOAT_EQ(scroll.Offset(), scroll.ScrollRange() - 300.0f);
    // Released at high speed towards the top. The glide must end at offset 0 and not run past it.
    scroll.EndDrag(-10000.0f);
    Frames(600);
    EXPECT_FLOAT_EQ(scroll.Offset(), 0.0f);  // stopped at the top end
    // Compared exactly, because reaching the end clears the velocity. A leftover would push
    // against the next scroll.
    EXPECT_EQ(scroll.Velocity(), 0.0f);
    // From offset 0, two notches in the negative direction move two steps away from the top, the
    // opposite sign to DragBy.
    scroll.Wheel(-2.0f);
    EXPECT_NEAR(scroll.Offset(), 2 * engine::ScrollView::kWheelStep, 0.01);
    // The content follows: its anchored y is the offset.
    Frames(1);
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(*Map().Content())->anchoredPosition.y, scroll.Offset());
}

}  // namespace
}  // namespace map_test

namespace map_test {
namespace {

TEST_F(MapTest, CloudsDriftFromAPoolOfTenWithinTheVisibleBand) {
    // The argument true finds the component even when its object is inactive.
    auto* clouds = Map().Screen()->GetGameObject().GetComponentInChildren<map::CloudController>(true);
    ASSERT_NE(clouds, nullptr);
    // Replaces the readiness check, so a launch depends on the pool alone.
    clouds->isReady = [] { return true; };
    engine::ScrollView& scroll = *Map().Scroll();
    // Scrolled away from 0 on purpose: the clouds must be placed relative to what is on screen,
    // and the checks below add these 300 back.
    scroll.SetOffset(300.0f);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(clouds->Launch()) << i;
    EXPECT_EQ(clouds->Clouds().size(), 10u);
    for (const auto& cloud : clouds->Clouds()) {
        EXPECT_GE(cloud.Pos.y + 300.0f, 0.0f);  // placed within the band on screen
        EXPECT_LE(cloud.Pos.y + 300.0f, clouds->_canvasSize.y);
        // Each cloud starts 200 units beyond the right edge of the canvas, so it doesn't pop up in
        // view.
        EXPECT_EQ(cloud.Pos.x, clouds->_canvasSize.x / 2 + 200);
    }
    EXPECT_FALSE(clouds->Launch()) << "all ten in flight: the 11th launch does nothing";
    // Long enough for every cloud to leave the screen (slowest: 0.5 x 120 units a second).
    clouds->_interval = 1000.0f;
    // In 30 seconds the slowest cloud covers 60 x 30 = 1800 units. The interval set above is far
    // longer than this tick, so no new launch hides that the clouds have left.
    clouds->Tick(30.0f);
    for (const auto& cloud : clouds->Clouds()) EXPECT_FALSE(cloud.IsActivate);
    EXPECT_TRUE(clouds->Launch()) << "a cloud that left is reused";
    // The launch took over a cloud that had left, so the pool stays at ten.
    EXPECT_EQ(clouds->Clouds().size(), 10u);
}

}  // namespace
}  // namespace map_test

namespace map_test {
namespace {

TEST_F(MapTest, TheBackKeyClosesTheChestAndTheGateDialogs) {
    // Makes the input manager see the game as loaded before the back key is pressed.
    core::CustomInputManager::Instance()->SetIsLoadProvider([] { return true; });
    ASSERT_TRUE(Click(Cell("MapLocation_1", 17).ButtonId()));
    Frames(30);  // the opening animation ends
    engine->GetInput().PressBackKey();
    Frames(30);
    EXPECT_EQ(Window("Window:MapChest").GetCurrentState(), "hidden");
    // The dimmed background has to go with the dialog, or it would stay over the map.
    EXPECT_FALSE(fadeOn);
    BuyPath("MapLocation_1");
    // Without keys the gateway shows its dialog with the counter, and the back key must close that
    // state too.
    SaveController::UpdateKeys(0);
    ASSERT_TRUE(Click(Gate("MapLocation_1").ButtonId()));
    Frames(30);
    engine->GetInput().PressBackKey();
    Frames(30);
    EXPECT_EQ(Window("Window:MapGate").GetCurrentState(), "hidden");
    EXPECT_FALSE(fadeOn);
}

}  // namespace
}  // namespace map_test

namespace map_test {
namespace {

TEST_F(MapTest, ARecordedCellAlreadySavedAsBoughtIsNotSoldAgain) {
    // The app stopped after the purchase was saved and before its record was cleared.
    SaveController::UpdateStars(20);
    SaveController::SetSelectCell("MapLocation_1:1");
    // Builds by hand the state such a stop leaves behind: the cell is bought, yet the record still
    // names it as pending.
    SaveController::OpenLocation("MapLocation_1", 1);
    Restart();
    Map().ForceOpenCell("MapLocation_1", 1);
    EXPECT_EQ(Window("Window:MapCellReward").GetCurrentState(), "hidden");
    // Neither dialog nor payment: the saved purchase outweighs the leftover record.
    EXPECT_EQ(SaveController::GetStars(), 20);
    // The record is cleared all the same, so the next start doesn't come back to this cell.
    EXPECT_TRUE(SaveController::GetLastOpenCell().value_or("").empty());
}

}  // namespace
}  // namespace map_test
