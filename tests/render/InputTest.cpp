// Window events reach the game: presses click the topmost button under the
// pointer, the back keys set the engine's back-key flag, focus and
// minimising pause and resume the engine.
#include "RenderTestSupport.h"
#include "engine/Button.h"

namespace render_test {
namespace {

// Lower spans 300..500 x 600..800; Upper covers its middle, 350..450 x
// 650..750, and carries a label child over its centre.
constexpr std::string_view kButtons = R"({
  "root": { "name": "Buttons", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
    "children": [
      { "name": "Lower", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [200, 200], "position": [300, 600] },
        "image": { "color": "#0000FF" }, "button": {} },
      { "name": "Upper", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [100, 100], "position": [350, 650] },
        "image": { "color": "#FFFF00" }, "button": {},
        "children": [ { "name": "Icon", "rect": { "size": [40, 40] }, "image": { "color": "#FF0000" } } ] },
      { "name": "Cover", "active": false, "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
        "image": { "color": "#00000080" } }
    ] } })";

class InputTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        buttons = &Build(kButtons);
        for (const char* name : {"Lower", "Upper"}) {
            engine::Button* button = Node(*buttons, name).GetComponent<engine::Button>();
            ASSERT_NE(button, nullptr);
            button->AddListener([this, name] { clicks.emplace_back(name); });
        }
        Draw();
    }
    engine::Button& ButtonOf(const char* name) { return *Node(*buttons, name).GetComponent<engine::Button>(); }

    engine::GameObject* buttons = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(InputTest, APressReachesTheTopmostButtonUnderThePointerOnly) {
    struct Case {
        float x, y;
        std::vector<std::string> clicked;
    };
    const Case cases[] = {
        {400, 700, {"Upper"}},   // on Upper's child icon: the icon belongs to Upper
        {360, 660, {"Upper"}},
        {310, 610, {"Lower"}},   // Lower only
        {100, 100, {}},          // nothing there
    };
    for (const Case& c : cases) {
        clicks.clear();
        ClickAt(c.x, c.y);
        EXPECT_EQ(clicks, c.clicked) << c.x << "," << c.y;
    }
}

TEST_F(InputTest, ReleasingAwayFromThePressedButtonClicksNothing) {
    PressAt(400, 700);
    ReleaseAt(310, 610);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(InputTest, WhatCoversAButtonSwallowsThePress) {
    ButtonOf("Upper").SetInteractable(false);
    Draw();
    ClickAt(400, 700);
    EXPECT_TRUE(clicks.empty()) << "a disabled button on top lets the press through";
    ButtonOf("Upper").SetInteractable(true);
    Node(*buttons, "Cover").SetActive(true);
    Draw();
    ClickAt(400, 700);
    EXPECT_TRUE(clicks.empty()) << "a dimming layer over the buttons lets the press through";
    Node(*buttons, "Upper").SetActive(false);
    Node(*buttons, "Cover").SetActive(false);
    Draw();
    ClickAt(400, 700);
    EXPECT_EQ(clicks, std::vector<std::string>{"Lower"}) << "an inactive button still catches presses";
}

TEST_F(InputTest, TouchesClickLikeTheMouse) {
    SDL_Event down{};
    down.type = SDL_FINGERDOWN;
    down.tfinger.fingerId = 7;
    down.tfinger.x = 400.0f / 540.0f;
    down.tfinger.y = (960.0f - 700.0f) / 960.0f;
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    window->HandleEvent(*engine, down);
    window->HandleEvent(*engine, up);
    EXPECT_EQ(clicks, std::vector<std::string>{"Upper"});
}

TEST_F(InputTest, EscapeAndTheAndroidBackKeyAreTheBackKey) {
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        window->HandleEvent(*engine, event);
        engine->Step(1.0 / 60);
        EXPECT_TRUE(engine->GetInput().BackKeyDown()) << key;
        engine->Step(1.0 / 60);
        EXPECT_FALSE(engine->GetInput().BackKeyDown()) << key;
    }
    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    other.key.keysym.sym = SDLK_SPACE;
    window->HandleEvent(*engine, other);
    engine->Step(1.0 / 60);
    EXPECT_FALSE(engine->GetInput().BackKeyDown());
}

TEST_F(InputTest, LosingFocusOrMinimisingPausesAndComingBackResumes) {
    struct Case {
        Uint8 away, back;
    };
    for (const Case& c : {Case{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                          Case{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}}) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = c.away;
        window->HandleEvent(*engine, event);
        EXPECT_TRUE(engine->IsPaused());
        event.window.event = c.back;
        window->HandleEvent(*engine, event);
        EXPECT_FALSE(engine->IsPaused());
    }
}

TEST_F(InputTest, ClosingTheWindowAsksToQuit) {
    EXPECT_FALSE(window->QuitRequested());
    SDL_Event event{};
    event.type = SDL_QUIT;
    window->HandleEvent(*engine, event);
    EXPECT_TRUE(window->QuitRequested());
}

}  // namespace
}  // namespace render_test
