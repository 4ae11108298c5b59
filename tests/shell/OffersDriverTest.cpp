// The offers through the driver, in the real game process with its embedded
// cloud service on 127.0.0.1: the king offer's seasonal variants inside and
// outside their dates (the clock set before start-up), the king sale after
// the fourth match, and the explorer pack once per newly opened location.
// Earlier progress is written into the save between two runs, as a
// player's earlier matches would have left it. Game time is virtual.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

class OffersDriver : public testing::Test {
protected:
    void SetUp() override {
        // A first run writes the save files.
        Launch();
        game.Quit();
    }
    void TearDown() override { game.Quit(); }

    // Starts the game (with the clock at `utc` when given) and brings it to
    // the map.
    void Launch(const std::string& utc = "") {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--lang", "en_US.UTF-8"}, &error)) << error;
        if (!utc.empty()) { ASSERT_TRUE(Send({{"cmd", "clock"}, {"utc", utc}})["ok"].get<bool>()); }
        ASSERT_TRUE(StepUntil([&] { return LoadingEnded(); }, 120));
        if (Window("LoadingScreen")["state"] != "visible:play") Click("Button:LoadingScreen:Agree");
        Click("Button:LoadingScreen:Play");
        Send({{"cmd", "step"}, {"seconds", 1}});
    }
    // Changes the saved record while the game is not running (read from
    // backup.json when State.json is missing) and launches again.
    void Relaunch(const std::function<void(json&)>& change, const std::string& utc = "") {
        game.Quit();
        const std::filesystem::path folder(data.Path());
        json record = json::parse(std::ifstream(folder / "backup.json"));
        change(record);
        std::filesystem::remove(folder / "State.json");
        std::ofstream(folder / "backup.json") << record.dump(2);
        Launch(utc);
    }
    // A player past the tutorial and the missions tutorial.
    static void Veteran(json& record, int matches) {
        record["quizCounter"] = matches;
        record["TutorialComplete"] = true;
        record["MissionTutorial"] = true;
    }

    json Send(const json& command) { return game.Send(command); }
    json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    json Record() { return Send({{"cmd", "save"}})["record"]; }
    void Click(const std::string& id) {
        const json answer = Send({{"cmd", "click"}, {"id", id}});
        ASSERT_TRUE(answer["ok"].get<bool>()) << id << ": " << answer.dump();
    }
    bool LoadingEnded() { return game.LoadingEnded(); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds, double stepSeconds = 0.5) {
        return game.StepUntil(done, maxSeconds, stepSeconds);
    }
    bool Open(const std::string& id) { return Window(id)["open"].get<bool>(); }

    TempFolder data;
    GameProcess game;
};

TEST_F(OffersDriver, TheSeasonalKingOffersShowOnTheirDatesWithTheirCountdowns) {
    struct Case {
        const char* utc;
        const char* state;      // the dialog's and the HUD button's look
        const char* sale;
        const char* countdown;  // the start of the sale timer, or "" when hidden
    };
    // In this order a later date also clears what an earlier one started.
    const Case cases[] = {
        {"2026-11-25T23:59:00Z", "visible:crown", "-50%", ""},
        {"2026-11-26T10:00:00Z", "visible:crown", "-80%", "109:5"},
        {"2026-10-21T10:00:00Z", "visible:halloween", "-70%", "47:5"},
        {"2026-11-02T10:00:00Z", "visible:crown", "-50%", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        Relaunch([](json& record) { Veteran(record, 4); }, c.utc);
        const json king = Window("Window:OfferKing");
        ASSERT_TRUE(king["open"].get<bool>()) << "the start-up offer";
        EXPECT_EQ(king["state"], c.state);
        EXPECT_EQ(king["texts"]["Text:OfferKing:Sale"], c.sale);
        EXPECT_EQ(king["widgets"]["Widget:OfferKing:SaleTimer"], *c.countdown ? "visible" : "hidden");
        if (*c.countdown) {
            EXPECT_EQ(king["texts"]["Text:OfferKing:SaleTimer"].get<std::string>().rfind(c.countdown, 0), 0u) << king.dump();
        }
        const json hud = Window("Window:Menu");
        EXPECT_EQ(hud["widgets"]["Button:Menu:OfferKing"], c.state);
        EXPECT_EQ(hud["texts"]["Text:Menu:OfferKing:Sale"], c.sale);
        // The back key closes it as its Close button does.
        ASSERT_TRUE(game.PressBack());
        EXPECT_TRUE(StepUntil([&] { return !Open("Window:OfferKing"); }, 2))
            << Send({{"cmd", "windows"}}).dump() << "\n" << game.LogText();
    }
    // The HUD's king button opens it again.
    Click("Button:Menu:OfferKing");
    EXPECT_TRUE(StepUntil([&] { return Open("Window:OfferKing"); }, 2));
}

TEST_F(OffersDriver, TheKingSaleStartsAfterTheFourthMatchAndOpensOnTheMap) {
    Relaunch([](json& record) { Veteran(record, 3); }, "2026-03-02T10:00:00Z");
    EXPECT_FALSE(Open("Window:OfferKing"));
    EXPECT_FALSE(Window("Window:Menu")["buttons"].value("Button:Menu:OfferKing", true)) << "no king button yet";
    // The fourth match, lost at once: two questions left unanswered.
    Click("Button:Menu:Play");
    Send({{"cmd", "step"}, {"seconds", 0.5}});
    Click("Button:Inventory:Play");
    ASSERT_TRUE(StepUntil([&] { return Open("Window:QuizFinish"); }, 120, 1.0));
    Click("Button:GameFinish:Continue");
    Send({{"cmd", "step"}, {"seconds", 0.5}});
    EXPECT_EQ(Window("Window:QuizReward")["widgets"]["Button:QuizReward:NewGame"], "visible:map");
    EXPECT_GT(Record()["OfferKingTimer"].get<int>(), 0) << "the sale starts with the reward dialog";
    EXPECT_FALSE(Open("Window:OfferKing")) << "it waits for the map";
    Click("Button:QuizReward:Quit");
    ASSERT_TRUE(StepUntil([&] { return Open("Window:OfferKing"); }, 10, 0.25));
    const json king = Window("Window:OfferKing");
    EXPECT_EQ(king["state"], "visible:crown");
    EXPECT_EQ(king["texts"]["Text:OfferKing:Sale"], "-70%");
    EXPECT_EQ(king["widgets"]["Widget:OfferKing:SaleTimer"], "visible");
    EXPECT_EQ(king["texts"]["Text:OfferKing:SaleTimer"].get<std::string>().rfind("23:5", 0), 0u) << king.dump();
    int shown = 0;
    const json events = Send({{"cmd", "analytics"}})["events"];
    for (const json& e : events) shown += e.value("name", "") == "plimo_show_kingOffer_discount" ? 1 : 0;
    EXPECT_EQ(shown, 1) << events.dump().substr(0, 3000);
    // Bought: the pack is owned and its frame worn; no king offer any more.
    Click("Button:OfferKing:Buy");
    Send({{"cmd", "step"}, {"seconds", 0.5}});
    const json record = Record();
    EXPECT_EQ(record["OwnedOffers"], json::array({"OfferKingSale"}));
    EXPECT_EQ(record["CurrentFrame"], "Frame_King");
    EXPECT_FALSE(Window("Window:Menu")["buttons"].value("Button:Menu:OfferKing", true));
}

TEST_F(OffersDriver, TheExplorerPackIsOfferedOncePerNewlyOpenedLocation) {
    const auto explorer = [](json& record) {
        Veteran(record, 20);
        record["ImmunityOpen"] = true;
        record["FiftyFiftyOpen"] = true;
        record["ExtraTryOpen"] = true;
        record["OwnedOffers"] = json::array({"OfferKing"});
        record["_SaveLocations"].push_back({{"LocationID", "MapLocation_2"}, {"openCell", json::array({0})}});
    };
    Relaunch(explorer, "2026-03-02T10:00:00Z");
    ASSERT_TRUE(Open("Window:OfferExplorer"));
    EXPECT_TRUE(Window("Window:Menu")["buttons"].value("Button:Menu:OfferExplorer", false));
    const int stars = Send({{"cmd", "save"}})["counters"]["stars"].get<int>();
    Click("Button:OfferExplorer:Buy");
    Send({{"cmd", "step"}, {"seconds", 0.5}});
    EXPECT_FALSE(Open("Window:OfferExplorer"));
    EXPECT_EQ(Record()["OfferOpenLocation"], "MapLocation_2");
    EXPECT_EQ(Send({{"cmd", "save"}})["counters"]["stars"], stars + 30);
    EXPECT_FALSE(Window("Window:Menu")["buttons"].value("Button:Menu:OfferExplorer", true));

    Relaunch([](json&) {}, "2026-03-02T11:00:00Z");
    EXPECT_FALSE(Open("Window:OfferExplorer")) << "not again for the same location";
    Relaunch([](json& record) {
        record["_SaveLocations"].push_back({{"LocationID", "MapLocation_3"}, {"openCell", json::array({0})}});
    }, "2026-03-02T12:00:00Z");
    EXPECT_TRUE(Open("Window:OfferExplorer")) << "a new location";
}

}  // namespace
}  // namespace shelltest
