// The platform services end to end: the quizmap process under its driver,
// its device clock set by the driver. Reminders at a start and none before
// the cloud data is there; the developer console's code typed in time and
// too slowly; the avatar chosen in its dialog and shown on the seats; an ad
// watched for the energy ticket, a failed ad load retried only by the
// inventory; the rating prompt on the next calendar day but not on the same
// day of a later month. Game time is virtual (driver steps).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

constexpr std::int64_t kDay = 86400;
// 2026-03-03 10:00 UTC: the day the game is first started.
constexpr const char* kFirstStart = "2026-03-03T10:00:00Z";
constexpr std::int64_t kFirstStartSeconds = 1772532000;

class PlatformDriver : public testing::Test {
protected:
    // Starts the game with the device clock at `utc`; offline first when
    // asked. Ends on the map.
    void Launch(const std::string& utc, const std::function<void()>& beforeCloud = {}) {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--lang", "en_US.UTF-8"}, &error)) << error;
        ASSERT_TRUE(Send({{"cmd", "clock"}, {"utc", utc}})["ok"].get<bool>());
        if (beforeCloud) beforeCloud();
        ASSERT_TRUE(StepUntil([&] { return LoadingEnded(); }, 120)) << LogText();
        if (Window("LoadingScreen")["state"] != "visible:play") Click("Button:LoadingScreen:Agree");
        Click("Button:LoadingScreen:Play");
        Step(1);
    }
    // Quits, changes the saved record and launches again.
    void Relaunch(const std::string& utc, const std::function<void(json&)>& change) {
        game.Quit();
        const std::filesystem::path folder(data.Path());
        json record = json::parse(std::ifstream(folder / "backup.json"));
        change(record);
        std::filesystem::remove(folder / "State.json");
        std::ofstream(folder / "backup.json") << record.dump(2);
        Launch(utc);
    }

    json Send(const json& command) { return game.Send(command); }
    void Step(double seconds) { ASSERT_TRUE(Send({{"cmd", "step"}, {"seconds", seconds}})["ok"].get<bool>()); }
    void Click(const std::string& id) {
        const json answer = Send({{"cmd", "click"}, {"id", id}});
        ASSERT_TRUE(answer["ok"].get<bool>()) << id << ": " << answer.dump();
    }
    bool Clickable(const std::string& id) { return Send({{"cmd", "click"}, {"id", id}})["ok"].get<bool>(); }
    json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    json Ads(const json& extra = json::object()) {
        json command = {{"cmd", "ads"}};
        command.update(extra);
        return Send(command);
    }
    json Reminders() { return Send({{"cmd", "notifications"}})["scheduled"]; }
    bool LoadingEnded() { return game.LoadingEnded(); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds, double stepSeconds = 0.5) {
        return game.StepUntil(done, maxSeconds, stepSeconds);
    }
    std::string LogText() { return game.LogText(); }
    int EventCount(const std::string& name) {
        int n = 0;
        const json answer = Send({{"cmd", "analytics"}});
        for (const json& e : answer["events"]) n += e["name"] == name ? 1 : 0;
        return n;
    }
    void OpenInventory() {
        Click("Button:Menu:Play");
        Step(0.5);
        ASSERT_TRUE(Window("Window:Inventory")["open"].get<bool>());
    }
    // From the open inventory: a match answered right throughout, then the
    // reward dialog's Quit back to the map.
    void WinAMatchAndQuitToTheMap() {
        Click("Button:Inventory:Play");
        ASSERT_TRUE(StepUntil([&] { return Send({{"cmd", "quiz"}})["active"].get<bool>(); }, 15)) << LogText();
        // Every seat shows its player's picture: the chosen avatar, the bots' own.
        const json seats = Send({{"cmd", "quiz"}})["seats"];
        EXPECT_EQ(seats[0]["avatar"], "avatar_03");
        for (std::size_t i = 1; i < seats.size(); ++i)
            EXPECT_EQ(seats[i]["avatar"].get<std::string>().rfind("bot_", 0), 0u) << seats.dump();
        int answered = -1;
        const auto finished = [&] { return Window("Window:QuizFinish")["open"].get<bool>(); };
        for (double t = 0.0; t < 400.0 && !finished(); t += 0.25) {
            const json q = Send({{"cmd", "quiz"}});
            if (q.value("open", false) && q["question"].get<int>() != answered) {
                EXPECT_TRUE(Send({{"cmd", "answer"}, {"index", q["correct"]}})["ok"].get<bool>());
                answered = q["question"].get<int>();
            }
            Step(0.25);
        }
        ASSERT_EQ(Window("Window:QuizFinish")["state"], "visible:1") << "won";
        Click("Button:GameFinish:Continue");
        Step(0.5);
        Click("Button:QuizReward:Quit");
        Step(3);
    }
    bool RateOpen() { return Window("Window:Rate")["open"].get<bool>(); }

    TempFolder data;
    GameProcess game;
};

TEST_F(PlatformDriver, RemindersWaitForTheCloudDataAndTheConsoleOpensOnlyForTheCodeTypedInTime) {
    Launch(kFirstStart, [this] {
        // Offline: start-up waits before the cloud data, and nothing is scheduled.
        ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", false}})["ok"].get<bool>());
        Step(5);
        EXPECT_TRUE(Reminders().empty());
        ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    });
    struct Want {
        const char* data;
        std::int64_t after;
    };
    const Want wants[] = {{"notification:default_2", 2 * kDay},   {"notification:default_7", 7 * kDay},
                          {"notification:default_30", 30 * kDay}, {"notification:default_60", 60 * kDay},
                          {"notification:default_90", 90 * kDay}, {"notification:energy", kDay}};
    const json reminders = Reminders();
    ASSERT_EQ(reminders.size(), std::size(wants)) << reminders.dump();
    for (std::size_t i = 0; i < std::size(wants); ++i) {
        EXPECT_EQ(reminders[i]["data"], wants[i].data);
        EXPECT_EQ(reminders[i]["channel"], "channel_id");
        EXPECT_EQ(reminders[i]["title"], "Quiz time!");
        // Counted from this start (the set clock plus the seconds start-up took).
        const std::int64_t after = reminders[i]["fireTime"].get<std::int64_t>() - kFirstStartSeconds;
        EXPECT_GE(after, wants[i].after) << wants[i].data;
        EXPECT_LT(after, wants[i].after + 60) << wants[i].data;
    }

    // The console's code ("ConsoleSettings": 4815) on the settings window's
    // hidden digits: a pause of more than 6 s loses the entry.
    Click("Button:Menu:Settings");
    Step(0.5);
    for (const char* digit : {"4", "8", "1"}) {
        Click(std::string("Button:Console:Digit:") + digit);
        Step(1);
    }
    Step(6.5);
    Click("Button:Console:Digit:5");
    Step(0.5);
    EXPECT_FALSE(Clickable("Button:Console:Open")) << "typed too slowly";
    Step(6.5);   // the late digit's entry runs out too
    for (const char* digit : {"4", "8", "1", "5"}) {
        Click(std::string("Button:Console:Digit:") + digit);
        Step(1.5);
    }
    EXPECT_TRUE(Clickable("Button:Console:Open")) << "typed within 6 s";
    EXPECT_FALSE(Clickable("Button:Console:Digit:4")) << "the digits are hidden once unlocked";

    // The settings' picture opens the avatar dialog; a chosen avatar is saved.
    Click("Button:Settings:Avatar");
    Step(0.5);
    ASSERT_TRUE(Window("Window:Avatars")["open"].get<bool>());
    ASSERT_TRUE(Send({{"cmd", "click"}, {"id", "Button:avatars:Item"}, {"index", 5}})["ok"].get<bool>());
    Click("Button:avatars:continue");
    Step(0.5);
    EXPECT_FALSE(Window("Window:Avatars")["open"].get<bool>());
    EXPECT_EQ(Send({{"cmd", "save"}})["record"]["GetDefaulAvatarIndex"], 5);
}

TEST_F(PlatformDriver, AnAdEarnsTheTicketAFailedLoadWaitsForTheInventoryAndTheRatingWaitsForAnotherDay) {
    Launch(kFirstStart);
    // Both tutorials done, the free ticket taken; a month later on the same
    // day of the month.
    Relaunch("2026-04-03T12:00:00Z", [](json& record) {
        record["TutorialComplete"] = true;
        record["MissionTutorial"] = true;
        record["isFreeAD"] = false;
        record["GetDefaulAvatarIndex"] = 3;
    });

    OpenInventory();
    ASSERT_TRUE(Ads()["ready"].get<bool>());
    ASSERT_EQ(Window("Window:Inventory")["widgets"]["Widget:Inventory:ADBonus"], "inactive");
    // The next load will find no ad.
    ASSERT_TRUE(Ads({{"failLoads", true}})["ok"].get<bool>());
    Click("Button:Inventory:WatchAD");
    Step(0.5);
    ASSERT_TRUE(Window("Window:Ad")["open"].get<bool>());
    Step(5.5);
    Click("Button:Ad:Close");
    Step(0.5);
    EXPECT_EQ(Window("Window:Inventory")["widgets"]["Widget:Inventory:ADBonus"], "active") << "the ticket is held";
    EXPECT_EQ(EventCount("watched_ads_1"), 1);
    json ads = Ads();
    EXPECT_TRUE(ads["failed"].get<bool>()) << ads.dump();
    EXPECT_FALSE(ads["ready"].get<bool>());
    const int loads = ads["loads"].get<int>();
    // An ad is there again, but nothing asks for it until the inventory refreshes.
    Ads({{"failLoads", false}});
    Step(5);
    EXPECT_EQ(Ads()["loads"].get<int>(), loads);
    Click("Button:Inventory:Hide");
    Step(0.5);
    OpenInventory();
    ads = Ads();
    EXPECT_EQ(ads["loads"].get<int>(), loads + 1);
    EXPECT_TRUE(ads["ready"].get<bool>()) << ads.dump();

    // The game was made on the 3rd: on the 3rd of the next month a win asks
    // nothing, on the 4th it does.
    WinAMatchAndQuitToTheMap();
    EXPECT_FALSE(RateOpen()) << "the same day of the month";
    ASSERT_TRUE(Send({{"cmd", "clock"}, {"utc", "2026-04-04T12:00:00Z"}})["ok"].get<bool>());
    Step(1);
    OpenInventory();
    WinAMatchAndQuitToTheMap();
    EXPECT_TRUE(RateOpen());
    EXPECT_EQ(Window("Window:Rate")["state"], "visible:feedback");
}

}  // namespace
}  // namespace shelltest
