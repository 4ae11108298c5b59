// The map through the driver, in the real game process against the real
// cloud service on 127.0.0.1: a new game's map, buying a cell, the no-stars
// dialog, a stop between a reward dialog and its collection, chests,
// gateways across a restart, the no-coins dialog (from a chest and from the
// inventory's bonus shop) and the coin shop. Counters
// are set by editing the save files between two runs (both copies), as a
// player's earlier matches would have left them. Game time is virtual.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

// Drives the real game through JSON commands and checks the answers it gives about windows, the
// map and the saved counters. A test usually opens a new game, reads prices and button ids from
// its map, quits, rewrites counters with EditSave and opens another GameProcess on the same
// folder. The save files are what links those runs, so a game must have run and quit before
// EditSave, and the next one must start after it. The static helpers only query a running game,
// while Click also moves the virtual clock forward.
class MapDriver : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no game is started
        // without its cloud service.
        ASSERT_TRUE(cloud.Start(&error)) << error;
    }

    // Starts the game on the shared data folder and brings it to the map.
    void Open(GameProcess& game, bool firstLaunch) {
        // A failed ASSERT here leaves only Open, not the calling test, which then goes on and
        // reports further failures of its own.
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--cloud", cloud.Url(), "--lang", "en_US.UTF-8"}, &error))
            << error;
        // Steps at most 240 times, half a game second each. Running out of time is not reported
        // here; the clicks below fail instead if their button cannot be pressed.
        for (double t = 0; t < 120; t += 0.5) {
            const json screen = game.Send({{"cmd", "window"}, {"id", "LoadingScreen"}});
            // Loading ends in one of two ways: the play state, or the policy prompt. The empty
            // default makes an unlisted policy widget count as not visible.
            if (screen["state"] == "visible:play" || screen["widgets"].value("Widget:LoadingScreen:Policy", "") == "visible")
                break;
            game.Send({{"cmd", "step"}, {"seconds", 0.5}});
        }
        // The policy is accepted before Play is pressed. Only a folder's first run passes true,
        // because later runs on the same folder are expected to go straight to Play.
        if (firstLaunch) { ASSERT_TRUE(Ok(game, {{"cmd", "click"}, {"id", "Button:LoadingScreen:Agree"}})); }
        ASSERT_TRUE(Ok(game, {{"cmd", "click"}, {"id", "Button:LoadingScreen:Play"}}));
        game.Send({{"cmd", "step"}, {"seconds", 1}});
    }
    // Records a non-fatal failure with the command and its answer, and also returns the result, so
    // that a caller can wrap it in ASSERT_TRUE and stop.
    static bool Ok(GameProcess& game, const json& command) {
        const json answer = game.Send(command);
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer.value("ok", false);
    }
    // An unknown id records a failure and yields an empty object. CellOf and FirstOfKind then read
    // a null "cells" from it, loop zero times and return an empty object too.
    static json Location(GameProcess& game, const std::string& id) {
        const json map = game.Send({{"cmd", "map"}});
        for (const json& location : map["locations"])
            if (location["id"] == id) return location;
        ADD_FAILURE() << "no location " << id << ": " << map.dump().substr(0, 400);
        return json::object();
    }
    // Searches by the cell's "index" field, not by its position in the array. A missing index
    // records no failure here; the caller gets an empty object.
    static json CellOf(GameProcess& game, const std::string& location, int index) {
        // The copy is needed: looping directly over a member of the temporary that Location
        // returns would leave the loop with a dangling reference.
        const json cells = Location(game, location)["cells"];
        for (const json& cell : cells)
            if (cell["index"] == index) return cell;
        return json::object();
    }
    // Takes the first match in the order the driver lists the cells, whatever its state, so a
    // chest already bought is still found.
    static json FirstOfKind(GameProcess& game, const std::string& location, const std::string& kind) {
        const json cells = Location(game, location)["cells"];
        for (const json& cell : cells)
            if (cell["kind"] == kind) return cell;
        return json::object();
    }
    static std::string WindowState(GameProcess& game, const std::string& id) {
        return game.Send({{"cmd", "window"}, {"id", id}})["state"].get<std::string>();
    }
    // These names are the driver's, not the save file's: EditSave writes "Stars" and "Key", and
    // the matching counters are read here as "stars" and "keys".
    static json Counters(GameProcess& game) { return game.Send({{"cmd", "save"}})["counters"]; }
    // The half second of game time after the press lets the game react before the next query. As
    // in Open, a failed ASSERT ends only this helper.
    void Click(GameProcess& game, const std::string& id) {
        ASSERT_TRUE(Ok(game, {{"cmd", "click"}, {"id", id}}));
        game.Send({{"cmd", "step"}, {"seconds", 0.5}});
    }

    // Rewrites counters (masked "value:offset:factor" with offset 0, factor 1)
    // and other fields in both save copies while the game is not running.
    void EditSave(const std::map<std::string, json>& fields) {
        for (const char* name : {"State.json", "backup.json"}) {
            const std::string path = data.Path() + "/" + name;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            // Parsing throws on a missing or empty file, so both copies must already have been
            // written by an earlier run.
            json record = json::parse(text.str());
            // Replaces each named field whole and keeps the others. A list such as
            // "_SaveLocations" is therefore overwritten, not merged.
            for (const auto& [key, value] : fields) record[key] = value;
            // The temporary stream closes at the end of the statement, so the text is on disk
            // before the next game starts.
            std::ofstream(path, std::ios::trunc) << record.dump();
        }
    }
    // Masked(35) gives "35:0:1", the plain number under a mask that changes nothing.
    static json Masked(int n) { return std::to_string(n) + ":0:1"; }

    // Fixture members outlive the GameProcess objects, which are locals of the test bodies.
    // GoogleTest builds a new fixture for each test, so saves do not carry over from one test to
    // another.
    CloudProcess cloud;
    TempFolder data;
};

TEST_F(MapDriver, ANewGameShowsOnlyTheFirstLocationAndBuysACellWithExactlyEnoughStars) {
    GameProcess game;
    Open(game, true);
    const json map = game.Send({{"cmd", "map"}});
    ASSERT_TRUE(map["ok"].get<bool>()) << map.dump();
    ASSERT_EQ(map["locations"].size(), 6u);
    // Compares two booleans, so it checks both that the first location is open and that the other
    // five are closed.
    for (const json& location : map["locations"]) EXPECT_EQ(location["open"], location["id"] == "MapLocation_1");
    EXPECT_EQ(CellOf(game, "MapLocation_1", 0)["state"], "complete");
    const json cell = CellOf(game, "MapLocation_1", 1);
    EXPECT_EQ(cell["state"], "open:highlight");
    EXPECT_EQ(CellOf(game, "MapLocation_1", 2)["state"], "lock");
    game.Quit();

    // The price and the button id come from the first run and are used in the second, which relies
    // on the map being the same after a restart.
    const int price = cell["price"].get<int>();
    // Exactly the price, so the purchase must be allowed at equality and leave 0 stars.
    EditSave({{"Stars", Masked(price)}});
    GameProcess again;
    Open(again, false);
    Click(again, cell["button"].get<std::string>());
    EXPECT_EQ(WindowState(again, "Window:MapCellReward"), "visible:tutorial");  // immunity is still locked
    Click(again, "Button:MapCellReward:Collect");
    EXPECT_EQ(Counters(again)["stars"], 0);
    EXPECT_EQ(CellOf(again, "MapLocation_1", 1)["state"], "complete");
    EXPECT_EQ(CellOf(again, "MapLocation_1", 2)["state"], "open");  // available, not affordable
    // One star short: the no-stars dialog asks for what is missing.
    const json next = CellOf(again, "MapLocation_1", 2);
    Click(again, next["button"].get<std::string>());
    const json noStars = again.Send({{"cmd", "window"}, {"id", "Window:NoStars"}});
    EXPECT_EQ(noStars["state"], "visible");
    // With 0 stars held, the missing amount equals the whole price, so that is the number looked
    // for in the text.
    EXPECT_NE(noStars["texts"]["NoStarDescription"].get<std::string>().find(std::to_string(next["price"].get<int>())),
              std::string::npos)
        << noStars.dump();
    again.Quit();
}

TEST_F(MapDriver, ARestartBetweenTheRewardDialogAndItsCollectionTakesTheStarsOnce) {
    GameProcess game;
    Open(game, true);
    const json cell = CellOf(game, "MapLocation_1", 1);
    Click(game, cell["button"].get<std::string>());
    // Compared with "hidden" because the visible state can carry a suffix, such as
    // "visible:tutorial".
    EXPECT_NE(WindowState(game, "Window:MapCellReward"), "hidden");
    game.Quit();  // the app stops with the dialog open
    // A player past the tutorial (during it, the recorded cell is dropped).
    EditSave({{"TutorialComplete", true}});

    GameProcess again;
    Open(again, false);
    EXPECT_NE(WindowState(again, "Window:MapCellReward"), "hidden") << "the dialog comes back";
    // Nothing has edited the stars, so 35 is what a new game starts with: opening the dialog has
    // not taken the price yet, and collecting does.
    EXPECT_EQ(Counters(again)["stars"], 35);
    Click(again, "Button:MapCellReward:Collect");
    EXPECT_EQ(Counters(again)["stars"], 35 - cell["price"].get<int>());
    again.Quit();

    // A third run shows that the collection was saved: the price is not taken again and the dialog
    // does not return.
    GameProcess third;
    Open(third, false);
    EXPECT_EQ(Counters(third)["stars"], 35 - cell["price"].get<int>());
    EXPECT_EQ(WindowState(third, "Window:MapCellReward"), "hidden");
    third.Quit();
}

TEST_F(MapDriver, ChestsSellForStarsOrCoinsAndShortCoinsOpenTheNoCoinsDialog) {
    GameProcess game;
    Open(game, true);
    const json chest = FirstOfKind(game, "MapLocation_1", "Gift");
    ASSERT_FALSE(chest.empty());
    // Stars option: only the key.
    game.Quit();
    // Enough stars for the chest and no coins, so the coin offer must fail while the star offer
    // succeeds with nothing left over.
    EditSave({{"Stars", Masked(chest["price"].get<int>())}, {"Coins", Masked(0)}});
    GameProcess again;
    Open(again, false);
    Click(again, chest["button"].get<std::string>());
    EXPECT_EQ(WindowState(again, "Window:MapChest"), "visible");
    // Coins first, with none: the no-coins dialog, and back.
    Click(again, "Button:MapChest:Open");
    const json noCoins = again.Send({{"cmd", "window"}, {"id", "Window:NoCoins"}});
    EXPECT_EQ(noCoins["state"], "visible");
    EXPECT_EQ(noCoins["texts"]["Text:NoCoins:DefaultOffer:CoinsAmount"], "1000") << "the first pack over the shortfall";
    // The no-coins dialog is closed by the same button id as the bonus shop.
    Click(again, "Button:BonusShop:Close");
    EXPECT_EQ(WindowState(again, "Window:MapChest"), "visible");
    // Choosing the offer only selects how to pay; the Open press that follows makes the purchase.
    Click(again, "Button:MapChest:Offer:Stars");
    Click(again, "Button:MapChest:Open");
    json counters = Counters(again);
    EXPECT_EQ(counters["stars"], 0);
    EXPECT_EQ(counters["keys"], 1);
    EXPECT_EQ(FirstOfKind(again, "MapLocation_1", "Gift")["state"], "complete");
    // The second chest for coins: everything.
    json second;
    // The bought chest is skipped by its state, since the search by kind would return it again.
    const json cells = Location(again, "MapLocation_1")["cells"];
    for (const json& cell : cells)
        if (cell["kind"] == "Gift" && cell["state"] != "complete") second = cell;
    again.Quit();
    // Only the coins are edited. The key from the first chest stays in the save, which is why the
    // count below reaches 2.
    EditSave({{"Coins", Masked(2000)}});
    GameProcess third;
    Open(third, false);
    // Read before the purchase as a baseline, because the check is that the chest adds immunity,
    // not how much.
    const int immunity = Counters(third)["immunity"].get<int>();
    Click(third, second["button"].get<std::string>());
    // No offer is selected first, so Open uses its default, the coins.
    Click(third, "Button:MapChest:Open");
    counters = Counters(third);
    EXPECT_EQ(counters["keys"], 2);
    EXPECT_GT(counters["immunity"].get<int>(), immunity);
    EXPECT_LT(counters["coins"].get<int>(), 2000);
    third.Quit();
}

TEST_F(MapDriver, AGatewayNeedsItsKeysAndTheNextLocationStaysOpen) {
    GameProcess game;
    Open(game, true);
    const json location = Location(game, "MapLocation_1");
    json gate;
    // Collects the plain cells only. Chests are left out, so the gateway must become available
    // without them.
    json bought = json::array();
    for (const json& cell : location["cells"]) {
        if (cell["kind"] == "GateWay") gate = cell;
        if (cell["kind"] == "Cell") bought.push_back(cell["index"]);
    }
    game.Quit();
    const int price = gate["price"].get<int>();
    // One key too few: a price of 3, for example, would make the dialog show "2/3". The saved list
    // marks all plain cells of the location as bought, sparing the test from buying them one by
    // one.
    EditSave({{"Key", Masked(price - 1)},
              {"_SaveLocations", json::array({{{"LocationID", "MapLocation_1"}, {"openCell", bought}}})}});
    GameProcess again;
    Open(again, false);
    EXPECT_EQ(CellOf(again, "MapLocation_1", gate["index"].get<int>())["state"], "open:highlight");
    Click(again, gate["button"].get<std::string>());
    json dialog = again.Send({{"cmd", "window"}, {"id", "Window:MapGate"}});
    EXPECT_EQ(dialog["state"], "visible");
    EXPECT_EQ(dialog["texts"]["Text:MapGate:KeysCounter"], std::to_string(price - 1) + "/" + std::to_string(price));
    Click(again, "Button:MapGate:Close");
    again.Quit();

    // The bought cells are still in the save from the previous run, so only the key count has to
    // change.
    EditSave({{"Key", Masked(price)}});
    GameProcess third;
    Open(third, false);
    Click(third, gate["button"].get<std::string>());
    // The suffix sets a gateway that can be paid for apart from the plain "visible" seen with a
    // key missing.
    EXPECT_EQ(WindowState(third, "Window:MapGate"), "visible:complete");
    Click(third, "Button:MapGate:Open");
    // The gateway's reward is collected through the same dialog as a cell's.
    Click(third, "Button:MapCellReward:Collect");
    EXPECT_EQ(Counters(third)["keys"], 0);
    EXPECT_TRUE(Location(third, "MapLocation_2")["open"].get<bool>());
    EXPECT_TRUE(Location(third, "MapLocation_1")["complete"].get<bool>());
    third.Quit();

    // Nothing is edited before this run, so the second location can be open only because the game
    // saved it.
    GameProcess fourth;
    Open(fourth, false);
    EXPECT_TRUE(Location(fourth, "MapLocation_2")["open"].get<bool>());
    EXPECT_EQ(CellOf(fourth, "MapLocation_2", 0)["state"], "open:highlight");
    const json drag = fourth.Send({{"cmd", "drag"}, {"dy", 400}});
    EXPECT_TRUE(drag["ok"].get<bool>()) << drag.dump();
    // A positive range means that the map has room to scroll.
    EXPECT_GT(drag["range"].get<double>(), 0.0);
    fourth.Quit();
}

TEST_F(MapDriver, AShortfallOfExactlyAPacksAmountOffersTheNextPack) {
    GameProcess game;
    Open(game, true);
    json chest;
    // Cells and prices are listed for closed locations too, so the chest can be read before its
    // location is reachable.
    const json cells = Location(game, "MapLocation_4")["cells"];
    for (const json& cell : cells)
        if (cell["kind"] == "Gift") chest = cell;  // the last chest: 1050 coins
    game.Quit();
    // An entry with an empty "openCell" list is enough to make the fourth location's chest
    // clickable, although locations 2 and 3 have no entry.
    EditSave({{"Coins", Masked(50)},
              {"_SaveLocations", json::array({{{"LocationID", "MapLocation_1"}, {"openCell", json::array({0})}},
                                              {{"LocationID", "MapLocation_4"}, {"openCell", json::array()}}})}});
    GameProcess again;
    Open(again, false);
    Click(again, chest["button"].get<std::string>());
    Click(again, "Button:MapChest:Open");
    const json noCoins = again.Send({{"cmd", "window"}, {"id", "Window:NoCoins"}});
    EXPECT_EQ(noCoins["state"], "visible");
    // 1050 - 50 = 1000 missing: the 1000 pack does not cover it, the 5000 one does.
    EXPECT_EQ(noCoins["texts"]["Text:NoCoins:DefaultOffer:CoinsAmount"], "5000") << noCoins.dump();
    // The description names the shortfall of 1000, not the size of the pack offered.
    EXPECT_NE(noCoins["texts"]["Text:NoCoins:DefaultOffer:Description"].get<std::string>().find("1000"),
              std::string::npos);
    Click(again, "Button:NoCoins:Buy:DefaultOffer");
    // 50 + 5000 = 5050: buying the pack does not go on to buy the chest.
    EXPECT_EQ(Counters(again)["coins"], 5050);
    EXPECT_EQ(WindowState(again, "Window:MapChest"), "visible") << "the chest dialog comes back";
    again.Quit();
}

TEST_F(MapDriver, TheHudCoinsButtonOpensTheCoinShopWithItsFourSlots) {
    GameProcess game;
    Open(game, true);
    Click(game, "Button:Menu:CoinsCounter");
    const json shop = game.Send({{"cmd", "window"}, {"id", "Window:CoinShop"}});
    EXPECT_EQ(shop["state"], "visible");
    EXPECT_EQ(shop["texts"]["Text:CoinShop:Amount:pt1"], "1000");
    EXPECT_EQ(shop["texts"]["Text:CoinShop:BonusAmount:pt3"], "+3320");
    EXPECT_EQ(shop["texts"]["Text:CoinShop:Sale:pt4"], "+30%");
    EXPECT_EQ(WindowState(game, "Window:Fade"), "visible");
    Click(game, "Button:CoinShop:Buy:pt1");
    // The pack adds 1000, so a new game starts with 3000 coins. The shop stays open after the
    // purchase and is closed separately below.
    EXPECT_EQ(Counters(game)["coins"], 4000);
    Click(game, "Button:BonusShop:Close");
    EXPECT_EQ(WindowState(game, "Window:CoinShop"), "hidden");
    EXPECT_EQ(WindowState(game, "Window:Fade"), "hidden");
    game.Quit();
}

TEST_F(MapDriver, ABonusDearerThanTheCoinsHeldOpensTheNoCoinsDialogAndThenTheSameBonusShop) {
    GameProcess game;
    Open(game, true);
    // This first run only serves to create the save files that EditSave changes.
    game.Quit();
    // The bonus is unlocked with one unit held, and 100 coins are fewer than its price.
    EditSave({{"Coins", Masked(100)}, {"Immunity", Masked(1)}, {"ImmunityOpen", true}});
    GameProcess again;
    Open(again, false);
    Click(again, "Button:Menu:Play");
    ASSERT_EQ(WindowState(again, "Window:Inventory"), "visible");
    Click(again, "Button:Inventory:Bonus:Immunity");
    const json shop = again.Send({{"cmd", "window"}, {"id", "Window:BonusShop"}});
    ASSERT_EQ(shop["state"], "visible:Immunity");
    EXPECT_EQ(shop["texts"]["Text:BonusShop:Bonus:Price"], "600") << "the shop shows the bonus it was opened for";
    EXPECT_EQ(shop["texts"]["Text:BonusShop:Bonus:Amount"], "x3");
    EXPECT_EQ(shop["texts"]["Text:NoEnergy:CoinsCounter"], "100");
    EXPECT_EQ(WindowState(again, "Window:Inventory"), "hidden");

    // 600 coins for the bonus with 100 held: the no-coins dialog, nothing paid.
    Click(again, "Button:BonusShop:Buy:Bonus");
    const json noCoins = again.Send({{"cmd", "window"}, {"id", "Window:NoCoins"}});
    EXPECT_EQ(noCoins["state"], "visible");
    EXPECT_EQ(noCoins["texts"]["Text:NoCoins:DefaultOffer:CoinsAmount"], "1000") << "the first pack over the 500 missing";
    EXPECT_EQ(WindowState(again, "Window:BonusShop"), "hidden");
    json counters = Counters(again);
    EXPECT_EQ(counters["coins"], 100);
    EXPECT_EQ(counters["immunity"], 1);

    // Closed: the bonus shop again, on the same bonus with the same texts.
    Click(again, "Button:BonusShop:Close");
    EXPECT_EQ(WindowState(again, "Window:NoCoins"), "hidden");
    const json back = again.Send({{"cmd", "window"}, {"id", "Window:BonusShop"}});
    EXPECT_EQ(back["state"], "visible:Immunity");
    // Compares the whole set of texts with the first opening, so a price, amount or coin counter
    // that was reset or stale would show up.
    EXPECT_EQ(back["texts"], shop["texts"]);
    EXPECT_EQ(WindowState(again, "Window:Fade"), "visible");

    // Short again, this time the pack is bought: back in the shop with the
    // coins shown, and the bonus now sells.
    Click(again, "Button:BonusShop:Buy:Bonus");
    ASSERT_EQ(WindowState(again, "Window:NoCoins"), "visible");
    Click(again, "Button:NoCoins:Buy:DefaultOffer");
    // 100 + 1000 = 1100: the pack is credited, and the bonus still has to be bought with its own
    // press.
    EXPECT_EQ(Counters(again)["coins"], 1100);
    const json restored = again.Send({{"cmd", "window"}, {"id", "Window:BonusShop"}});
    EXPECT_EQ(restored["state"], "visible:Immunity");
    EXPECT_EQ(restored["texts"]["Text:NoEnergy:CoinsCounter"], "1100");
    Click(again, "Button:BonusShop:Buy:Bonus");
    counters = Counters(again);
    // 1100 - 600 = 500 coins, and the pack of three raises the immunity from 1 to 4.
    EXPECT_EQ(counters["coins"], 500);
    EXPECT_EQ(counters["immunity"], 4);
    EXPECT_EQ(WindowState(again, "Window:BonusShop"), "hidden");
    const json inventory = again.Send({{"cmd", "window"}, {"id", "Window:Inventory"}});
    EXPECT_EQ(inventory["state"], "visible");
    // The inventory must show the new count when it returns, not the 1 it showed before the shop
    // opened.
    EXPECT_EQ(inventory["texts"]["Text:BonusShop:ImmunityCounter"], "4");
    again.Quit();
}

}  // namespace
}  // namespace shelltest
