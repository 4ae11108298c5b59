// A new player's first minutes, end to end: the quizmap process under its
// driver against the real cloud service on 127.0.0.1. What is checked is
// what the player can see and press (a button that is drawn fully
// transparent is not pressable for the driver). Game time is virtual;
// every wait is bounded in game seconds.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

// Plays through a new player's start-up, consent, settings, coin shop and network losses by
// sending commands to the game and reading back its windows. The fixture starts only the cloud
// service; a test launches the game itself, then usually calls ReachMap to pass consent and arrive
// at the map. The small helpers wrap single commands, and game time moves only when a test steps
// it, so a click is followed by a step or a bounded wait before its effect is checked.
constexpr const char* kPolicy = "Widget:LoadingScreen:Policy";

// There is no TearDown here: the tests quit the game in their last line.
class NewPlayer : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cloud.Start(&error)) << error;
    }

    // Kept out of SetUp so that a test can choose the device language, which is passed on the
    // command line and must be known before the process starts.
    void Launch(const std::string& lang = "en_US.UTF-8") {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--cloud", cloud.Url(), "--lang", lang}, &error)) << error;
    }

    json Send(const json& command) { return game.Send(command); }
    json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    json Step(double seconds) { return Send({{"cmd", "step"}, {"seconds", seconds}}); }
    bool Click(const std::string& id) { return Send({{"cmd", "click"}, {"id", id}}).value("ok", false); }
    // False both when the window's answer has no button list and when the button is not in it, so
    // a true result means the window reported that button as pressable.
    bool Live(const std::string& window, const std::string& button) {
        const json answer = Window(window);
        return answer.contains("buttons") && answer["buttons"].value(button, false);
    }

    // Steps in half seconds until `done` holds; false after `maxSeconds`.
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) { return game.StepUntil(done, maxSeconds); }

    bool LoadingEnded() { return game.LoadingEnded(); }

    std::string LogText() { return game.LogText(); }

    // Start-up, consent, Play: the map with its HUD.
    void ReachMap() {
        ASSERT_TRUE(StepUntil([&] { return LoadingEnded(); }, 120)) << LogText();
        ASSERT_TRUE(Click("Button:LoadingScreen:Agree"));
        ASSERT_TRUE(Click("Button:LoadingScreen:Play"));
        Step(1);
        ASSERT_TRUE(Send({{"cmd", "windows"}})["map"].get<bool>());
    }

    // An answer without "open" counts as no fade.
    bool FadeOn() { return Window("Window:Fade").value("open", false); }

    CloudProcess cloud;
    TempFolder data;
    GameProcess game;
};

TEST_F(NewPlayer, TheRealStartUpFillsEveryNeededHookAndStartsTheSocialSdkOnce) {
    Launch();
    ReachMap();
    const std::string log = LogText();
    EXPECT_NE(log.find("ServiceWiring: every required hook is set"), std::string::npos) << log;
    EXPECT_EQ(log.find("ServiceWiring: empty hook"), std::string::npos) << log;
    // The counted line is logged when the SDK fails to initialize, so one hit stands for one start
    // attempt. The search resumes one character after each hit, which finds every occurrence.
    std::size_t starts = 0;
    for (std::size_t at = log.find("Failed to Initialize the Facebook SDK"); at != std::string::npos;
         at = log.find("Failed to Initialize the Facebook SDK", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << "the social SDK starts once per run";
    game.Quit();
}

TEST_F(NewPlayer, TheLoadingScreenSpeaksTheDeviceLanguageFromTheFirstFrame) {
    Launch("ru_RU.UTF-8");
    // The network is cut before the first step, so progress still stands at 5% two game seconds
    // later and the text can be compared exactly.
    ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", false}})["ok"].get<bool>());
    Step(2);
    json texts = Window("LoadingScreen")["texts"];
    EXPECT_EQ(texts["Text:LoadingScreen:LoadingProgress"], "Загрузка 5%") << texts.dump();
    EXPECT_EQ(texts["Text:LoadingScreen:NoInternet"], "Нет подключения к интернету") << texts.dump();
    // rfind with position 0 matches only at the start, so this checks the translated label and
    // leaves the version after it free.
    EXPECT_EQ(texts["Text:LoadingScreen:BuildVersion"].get<std::string>().rfind("Версия: ", 0), 0u) << texts.dump();

    // Every progress text on the way reads as a short number.
    ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    // One to three digits, then at most two decimals: "5%" and "12.34%" pass, "12.345%" does not.
    const std::regex shape("Загрузка [0-9]{1,3}(\\.[0-9]{1,2})?%");
    // The wait's condition doubles as the collector: each time it is asked, it stores the current
    // text, and the set keeps one copy of each. A missing text is stored as an empty string, which
    // fails the pattern below.
    std::set<std::string> seen;
    ASSERT_TRUE(StepUntil(
        [&] {
            const json screen = Window("LoadingScreen");
            seen.insert(screen["texts"].value("Text:LoadingScreen:LoadingProgress", ""));
            return screen["state"] == "visible:play" || screen["widgets"].value(kPolicy, "") == "visible";
        },
        120));
    for (const std::string& text : seen) EXPECT_TRUE(std::regex_match(text, shape)) << text;
    game.Quit();
}

TEST_F(NewPlayer, SettingsOpensAgainAfterEveryWayOfClosingIt) {
    Launch();
    ReachMap();
    struct Way {
        const char* name;
        // Returns void because the ASSERT macros inside the lambdas can only be used in functions
        // that return void.
        std::function<void()> close;
    };
    // The order matters: opening Settings in one round proves that the previous way of closing it
    // left it usable. The button comes again at the end so that the language change is also
    // followed by a reopening.
    const Way ways[] = {
        {"its button", [&] { ASSERT_TRUE(Click("Button:Settings:Close")); }},
        {"the back key", [&] { ASSERT_TRUE(game.PressBack()); }},
        {"a language change, then its button",
         [&] {
             ASSERT_TRUE(Click("Button:Settings:LanguageSettings"));
             Step(1);
             ASSERT_TRUE(Click("Button:Tutorial:Language:French"));
             Step(1);
             ASSERT_TRUE(Click("Button:Settings:Close"));
         }},
        {"its button again", [&] { ASSERT_TRUE(Click("Button:Settings:Close")); }},
    };
    for (const Way& way : ways) {
        ASSERT_TRUE(Click("Button:Menu:Settings")) << way.name;
        Step(1);
        EXPECT_TRUE(Live("Window:Settings", "Button:Settings:Close")) << "opened before closing by " << way.name;
        EXPECT_TRUE(Live("Window:Settings", "Button:Settings:Music")) << way.name;
        way.close();
        Step(1);
        EXPECT_FALSE(Window("Window:Settings")["open"].get<bool>()) << way.name;
        // A fade left on after the window has gone would still cover the map, so it is checked
        // apart from the window.
        EXPECT_FALSE(FadeOn()) << "closed by " << way.name;
    }
    game.Quit();
}

TEST_F(NewPlayer, TheCoinsPlusNeverLeavesTheScreenDimmed) {
    Launch();
    ReachMap();
    // The coins "+" opens the coin shop under the fade; the back key closes
    // both, and the map is usable again.
    ASSERT_TRUE(Click("Button:Menu:CoinsCounter"));
    Step(1);
    EXPECT_TRUE(Window("Window:CoinShop").value("open", false));
    EXPECT_TRUE(FadeOn()) << "the open coin shop dims the map";
    ASSERT_TRUE(game.PressBack());
    ASSERT_TRUE(StepUntil([&] { return !FadeOn(); }, 5)) << "closing the coin shop lifts the fade";
    EXPECT_TRUE(Live("Window:Menu", "Button:Menu:Settings")) << "the map stays usable";
    // Opening another window shows that the map really takes clicks again, beyond the button being
    // reported as pressable.
    ASSERT_TRUE(Click("Button:Menu:Settings"));
    Step(1);
    EXPECT_TRUE(Live("Window:Settings", "Button:Settings:Close"));
    game.Quit();
}

TEST_F(NewPlayer, ALostNetworkOnTheMapShowsTheNoticeAndNeverTheLoadingScreen) {
    Launch();
    ReachMap();
    ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", false}})["ok"].get<bool>());
    ASSERT_TRUE(StepUntil([&] { return Window("Window:SystemMessage")["state"] == "visible:noInternet"; }, 10));
    EXPECT_FALSE(Window("LoadingScreen")["open"].get<bool>());
    ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    ASSERT_TRUE(StepUntil([&] { return Window("Window:SystemMessage")["state"] == "hidden"; }, 10));
    // The two extra seconds after the notice has gone give a late loading screen time to appear
    // before the checks below.
    Step(2);
    const json loading = Window("LoadingScreen");
    EXPECT_FALSE(loading["open"].get<bool>()) << loading.dump();
    EXPECT_FALSE(loading["buttons"].value("Button:LoadingScreen:Play", false));
    EXPECT_TRUE(Send({{"cmd", "windows"}})["map"].get<bool>());
    // A restart of the service (its connection drops and comes back) leaves
    // the map as it is.
    cloud.Stop();
    // The same game process runs through five seconds without the service and ten after its
    // return, so both the drop and the reconnection have time to show an effect.
    Step(5);
    std::string error;
    ASSERT_TRUE(cloud.Start(&error)) << error;
    Step(10);
    EXPECT_FALSE(Window("LoadingScreen")["open"].get<bool>());
    game.Quit();
}

TEST_F(NewPlayer, ConsentIsAskedBeforeTheMapWhenTheNetworkDropsAsItIsDue) {
    Launch();
    // The network goes away after the saved game is read, so start-up ends
    // offline and shows Play without having asked for the policy.
    ASSERT_TRUE(StepUntil([&] { return Send({{"cmd", "save"}})["loaded"].get<bool>(); }, 60)) << LogText();
    ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", false}})["ok"].get<bool>());
    ASSERT_TRUE(StepUntil([&] { return Send({{"cmd", "windows"}})["startupComplete"].get<bool>(); }, 120))
        << LogText();
    Step(1);
    // Play may or may not be pressable at this point, and both are accepted. If it is, pressing it
    // must not open the map while consent is missing.
    if (Live("LoadingScreen", "Button:LoadingScreen:Play")) {
        ASSERT_TRUE(Click("Button:LoadingScreen:Play"));
        Step(1);
        EXPECT_FALSE(Send({{"cmd", "windows"}})["map"].get<bool>()) << "no map before consent";
    }
    ASSERT_TRUE(Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    // The policy has to appear by itself once the network is back, without a restart of the game.
    ASSERT_TRUE(StepUntil([&] { return Window("LoadingScreen")["widgets"].value(kPolicy, "") == "visible"; }, 10));
    EXPECT_FALSE(Send({{"cmd", "windows"}})["map"].get<bool>());
    if (Live("LoadingScreen", "Button:LoadingScreen:Play")) {
        ASSERT_TRUE(Click("Button:LoadingScreen:Play"));
        Step(1);
        EXPECT_FALSE(Send({{"cmd", "windows"}})["map"].get<bool>()) << "Play under the policy asks again";
    }
    // Agree comes first: the same Play button that was refused above now leads to the map.
    ASSERT_TRUE(Click("Button:LoadingScreen:Agree"));
    ASSERT_TRUE(Click("Button:LoadingScreen:Play"));
    Step(1);
    EXPECT_TRUE(Send({{"cmd", "windows"}})["map"].get<bool>());
    // Consent must also reach the saved record. A missing "Policy" key reads as false and fails
    // the check.
    const json record = Send({{"cmd", "save"}})["record"];
    EXPECT_EQ(record.value("Policy", false), true) << record.dump();
    game.Quit();
}

}  // namespace
}  // namespace shelltest
