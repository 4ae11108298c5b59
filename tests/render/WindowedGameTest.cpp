// The windowed game end to end, on SDL's dummy drivers with the embedded
// cloud service: the driver brings it to the map, screenshots of the
// loading screen and the HUD show the game (with the HUD's counters drawn
// where their labels are), the window changes nothing the driver sees, and
// mouse clicks at the buttons' drawn places reach the same buttons the
// driver names (and not those under a dialog's fade).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <functional>
#include <string>

#include <SDL_image.h>
#include <gtest/gtest.h>

#include "GameWindowProcess.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "render/SdlHandles.h"
#include "core/SingletonRegistry.h"
#include "ui/TemplateBuilder.h"
#include "ui/TemplateLoader.h"
#include "support/TestPaths.h"
#include "support/ProcessState.h"

namespace render_test {
namespace {

using nlohmann::json;

// Starts the game as a child process and plays it through JSON commands, each answered before the
// next is sent. PlayToMap is the shared path from launch to the map: it collects answers by which
// two runs can be compared, and calls back at the moments worth a screenshot. The picture test
// builds the HUD template in its own process to learn where a counter belongs, then counts the
// colours in that rectangle of the screenshot. Waits are counted in stepped game seconds, and each
// test works in folders of its own.
constexpr const char* kPolicy = "Widget:LoadingScreen:Policy";
const char* const kCounters[] = {"Text:Menu:CoinsCounter", "Text:Menu:StarsCounter", "Text:Menu:EnergyCounter"};

// The process id keeps test processes running side by side apart, and the counter does the same
// for two folders in one test. Tests declare their folders before the game, so the folder is
// removed after the process object is gone.
struct Folder {
    Folder() : path(std::filesystem::temp_directory_path() / ("render_game_" + std::to_string(getpid()) + "_" +
                                                                std::to_string(counter++))) {
        // A process that died before its destructor ran may have left a folder of this name, since
        // process ids are reused.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
    static inline int counter = 0;
};

// Checks the condition before each step and once more after the last, so one met by the final step
// still counts; 120 seconds allow up to 240 steps. A refused step ends the wait at once with
// false.
bool StepUntil(GameWindowProcess& game, const std::function<bool()>& done, double maxSeconds) {
    for (double t = 0.0; t < maxSeconds; t += 0.5) {
        if (done()) return true;
        if (!game.Send({{"cmd", "step"}, {"seconds", 0.5}}).value("ok", false)) return false;
    }
    return done();
}

// Loading ends in one of two ways: the screen offers Play, or it shows the policy because consent
// is still needed. A policy widget absent from the answer counts as not visible.
bool LoadingEnded(GameWindowProcess& game) {
    const json screen = game.Send({{"cmd", "window"}, {"id", "LoadingScreen"}});
    return screen["state"] == "visible:play" || screen["widgets"].value(kPolicy, "") == "visible";
}

// Launch, consent, Play, one second on the map: the answers along the way.
std::vector<json> PlayToMap(GameWindowProcess& game, const std::function<void(const char*)>& shoot) {
    // The order is fixed because runs are compared by index: 0 is the loading screen, 1 and 2 the
    // clicks, 3 the windows, 4 the map flag, 5 to 7 the counter texts and 8 the saved counters.
    std::vector<json> answers;
    EXPECT_TRUE(StepUntil(game, [&] { return LoadingEnded(game); }, 120));
    shoot("loading");
    answers.push_back(game.Send({{"cmd", "window"}, {"id", "LoadingScreen"}}));
    answers.push_back(game.Send({{"cmd", "click"}, {"id", "Button:LoadingScreen:Agree"}}));
    answers.push_back(game.Send({{"cmd", "click"}, {"id", "Button:LoadingScreen:Play"}}));
    game.Send({{"cmd", "step"}, {"seconds", 1}});
    shoot("hud");
    json windows = game.Send({{"cmd", "windows"}});
    answers.push_back(windows["windows"]);
    answers.push_back(windows["map"]);
    json menu = game.Send({{"cmd", "window"}, {"id", "Window:Menu"}});
    for (const char* id : kCounters) answers.push_back(menu["texts"][id]);
    answers.push_back(game.Send({{"cmd", "save"}})["counters"]);
    return answers;
}

struct Picture {
    render::SurfacePtr surface;
    // The pitch is in bytes, so a quarter of it is the row length in 32-bit pixels, padding
    // included. The mask drops alpha so that colours differ by RGB alone. Coordinates must lie
    // inside the picture.
    [[nodiscard]] Uint32 At(int x, int y) const {
        return static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFFu;
    }
    // Distinct colours in a pixel rectangle (top-left origin).
    [[nodiscard]] std::size_t Colours(int x, int y, int w, int h) const {
        std::set<Uint32> seen;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) seen.insert(At(i, j));
        return seen.size();
    }
};

// Gives a Picture without a surface when the file cannot be read, so callers check that first. The
// conversion guarantees the four-byte pixels that At reads, whatever format the image was decoded
// to.
Picture Load(const std::filesystem::path& file) {
    render::SurfacePtr raw(IMG_Load(file.string().c_str()));
    if (!raw) return {};
    return Picture{render::SurfacePtr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0))};
}

// Where the HUD template puts a label, in screenshot pixels (540 x 960).
SDL_Rect LabelRect(const std::string& id) {
    // The template is read twice: here as plain JSON, to turn the label's id into a node path, and
    // below through TemplateLoader, to build the objects in which that path is resolved.
    const std::filesystem::path folder = testsupport::AssetsDir() / "templates";
    std::ifstream in(folder / "Window_Menu.json");
    const json file = json::parse(in);
    std::string node;
    for (const json& text : file["root"]["holder"]["texts"])
        if (text["id"] == id) node = text["node"].get<std::string>();
    // Stays empty when the template does not load or the node is not found; the caller's check for
    // a positive width catches that.
    SDL_Rect out{0, 0, 0, 0};
    engine::Engine engine;
    {
        auto& root = engine::GameObject::Create("UI");
        auto& rect = root.AddComponent<engine::RectTransform>();
        rect.sizeDelta = {540.0f, 960.0f};
        // Half of the root's size, so that with a centred pivot its lower left corner falls on the
        // origin and one unit equals one screenshot pixel.
        rect.anchoredPosition = {270.0f, 480.0f};
        ui::TemplateLoadResult loaded = ui::TemplateLoader::FromFile(folder / "Window_Menu.json");
        if (!loaded.value) return out;
        ui::TemplateBuilder builder;
        engine::GameObject& window = builder.Instantiate(*loaded.value, &root);
        engine::GameObject* label = ui::TemplateBuilder::ResolvePath(window, node);
        if (label == nullptr) return out;
        const engine::RectTransform* r = engine::RectTransform::Of(*label);
        const auto local = r->LocalRect();
        const engine::Vector3 a = r->TransformPoint({local.min.x, local.min.y, 0});
        const engine::Vector3 b = r->TransformPoint({local.min.x + local.size.x, local.min.y + local.size.y, 0});
        // Layout y grows upwards but picture rows grow downwards, so the top row is 960 minus the
        // upper edge: an upper edge at 940 gives row 20.
        out = SDL_Rect{static_cast<int>(a.x), static_cast<int>(960 - b.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
    }
    testsupport::ResetProcessState();
    return out;
}

class WindowedGameTest : public testing::Test {
protected:
    // Returns whether the game answered a first command, so a test goes on only with a game that
    // responds. The game gets a subfolder, which keeps its files apart from the error log and the
    // screenshots.
    static bool Launch(GameWindowProcess& game, const Folder& data, bool headless) {
        std::vector<std::string> args = {"--driver", "--data-dir", (data.path / "game").string(), "--lang", "en_US.UTF-8"};
        if (headless) args.insert(args.begin(), "--headless");
        std::string error;
        EXPECT_TRUE(game.Start(args, (data.path / "stderr.log").string(), error)) << error;
        return game.Send({{"cmd", "windows"}}).value("ok", false);
    }
};

TEST_F(WindowedGameTest, ScreenshotsOfTheLoadingScreenAndTheHudShowTheGame) {
    Folder data;
    GameWindowProcess game;
    ASSERT_TRUE(Launch(game, data, false));
    PlayToMap(game, [&](const char* name) {
        const json shot = game.Send({{"cmd", "screenshot"}, {"file", (data.path / (std::string(name) + ".png")).string()}});
        EXPECT_TRUE(shot.value("ok", false)) << shot.dump();
    });
    // The default is true so that an answer lacking "ok" fails the check instead of passing for a
    // refusal.
    EXPECT_FALSE(game.Send({{"cmd", "screenshot"}}).value("ok", true)) << "a screenshot without a file";
    game.Send({{"cmd", "quit"}});
    EXPECT_EQ(game.Wait(), 0);

    const Picture loading = Load(data.path / "loading.png");
    const Picture hud = Load(data.path / "hud.png");
    ASSERT_TRUE(loading.surface && hud.surface);
    EXPECT_EQ(hud.surface->w, 540);
    EXPECT_EQ(hud.surface->h, 960);
    EXPECT_GT(loading.Colours(0, 0, 540, 960), 50u) << "the loading screen is blank";
    EXPECT_GT(hud.Colours(0, 0, 540, 960), 50u) << "the map screen is blank";
    for (const char* id : kCounters) {
        const SDL_Rect r = LabelRect(id);
        ASSERT_GT(r.w, 0) << id;
        // An even background would give a single colour, while smoothed text drawn over it gives
        // more than two.
        EXPECT_GT(hud.Colours(r.x, r.y, r.w, r.h), 2u) << id << " is not drawn at " << r.x << "," << r.y;
    }
}

// Both games play the same script from empty folders and differ only in the --headless option, so
// any difference in the answers comes from the window.
TEST_F(WindowedGameTest, TheWindowDoesNotChangeWhatTheDriverSees) {
    Folder headlessData;
    Folder windowedData;
    GameWindowProcess headless;
    GameWindowProcess windowed;
    ASSERT_TRUE(Launch(headless, headlessData, true));
    ASSERT_TRUE(Launch(windowed, windowedData, false));
    const std::vector<json> expected = PlayToMap(headless, [](const char*) {});
    const std::vector<json> actual = PlayToMap(windowed, [](const char*) {});
    // Equal sizes must be established first, because the loop indexes both lists by the length of
    // one.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "answer " << i;
}

TEST_F(WindowedGameTest, MouseClicksReachTheButtonsTheDriverNamesAndNotThoseUnderAFade) {
    Folder data;
    GameWindowProcess game;
    ASSERT_TRUE(Launch(game, data, false));
    ASSERT_TRUE(StepUntil(game, [&] { return LoadingEnded(game); }, 120));
    // The target names either a button id or an answer number. "ok" tells that the command was
    // accepted and "clicked" whether a button took the press; the half second afterwards lets the
    // game react before the next command.
    const auto tap = [&](const json& target) {
        json command = target;
        command["cmd"] = "tap";
        const json answer = game.Send(command);
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        game.Send({{"cmd", "step"}, {"seconds", 0.5}});
        return answer.value("clicked", false);
    };
    const auto state = [&](const char* id) { return game.Send({{"cmd", "window"}, {"id", id}})["state"]; };
    EXPECT_TRUE(tap({{"id", "Button:LoadingScreen:Agree"}}));
    EXPECT_TRUE(tap({{"id", "Button:LoadingScreen:Play"}}));
    game.Send({{"cmd", "step"}, {"seconds", 1}});
    ASSERT_TRUE(game.Send({{"cmd", "windows"}}).value("map", false));

    // A new player's map lies under the tutorial: the HUD's settings button
    // is covered by its card, so the press is swallowed; the card's Play
    // starts the first match.
    ASSERT_EQ(state("Window:Tutorial"), "visible:step:1");
    // The tap command is still accepted here, as the helper expects; only "clicked" is false.
    EXPECT_FALSE(tap({{"id", "Button:Menu:Settings"}}));
    EXPECT_NE(state("Window:Settings"), "visible");
    EXPECT_FALSE(game.Send({{"cmd", "tap"}, {"answer", 0}}).value("ok", true)) << "no question yet";

    EXPECT_TRUE(tap({{"id", "Button:Tutorial:Play"}}));
    json quiz;
    // The condition stores each reply in quiz, so the one that reported the question open is left
    // for the lines below.
    ASSERT_TRUE(StepUntil(game, [&] { return (quiz = game.Send({{"cmd", "quiz"}})).value("open", false); }, 30));
    // The game itself names the correct answer, so the test works with whichever question comes
    // up; the number also indexes the buttons.
    const int right = quiz["correct"].get<int>();
    EXPECT_TRUE(tap({{"answer", right}}));
    quiz = game.Send({{"cmd", "quiz"}});
    EXPECT_EQ(quiz["buttons"][right], "correct") << quiz.dump();
    game.Send({{"cmd", "quit"}});
    EXPECT_EQ(game.Wait(), 0);
}

TEST_F(WindowedGameTest, ScreenshotOptionWritesTheLastFrameAtTheEnd) {
    Folder data;
    GameWindowProcess game;
    const std::filesystem::path file = data.path / "last.png";
    std::string error;
    ASSERT_TRUE(game.Start({"--driver", "--screenshot", file.string(), "--data-dir", (data.path / "game").string()},
                           (data.path / "stderr.log").string(), error)) << error;
    ASSERT_TRUE(game.Send({{"cmd", "step"}, {"seconds", 1}}).value("ok", false));
    game.Send({{"cmd", "quit"}});
    // The option writes its picture at the end of the run, so the file is looked for only after
    // the process has exited.
    EXPECT_EQ(game.Wait(), 0);
    EXPECT_TRUE(Load(file).surface) << "no picture at " << file;
}

TEST_F(WindowedGameTest, WithoutADisplayTheGameSaysSoAndSuggestsTheHeadlessDriver) {
    Folder data;
    GameWindowProcess game;
    std::string error;
    ASSERT_TRUE(game.Start({"--data-dir", (data.path / "game").string()}, (data.path / "stderr.log").string(), error,
                           // SDL's probe of the missing display leaves a buffer
                           // inside libdbus; the sanitizer build must not count it.
                           {"SDL_VIDEODRIVER=x11", "DISPLAY=:nonexistent", "ASAN_OPTIONS=detect_leaks=0"}))
        << error;
    // Without --driver there is no quit command to send, so the game has to end by itself with
    // code 1 before its log is read.
    EXPECT_EQ(game.Wait(), 1);
    std::ifstream in(data.path / "stderr.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("--headless --driver"), std::string::npos) << text;
}

}  // namespace
}  // namespace render_test
