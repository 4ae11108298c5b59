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

// Fixture with the kButtons tree built and drawn once. Both buttons append their own name to
// clicks, so a test can check which button fired, how often and in what order.
class InputTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A fatal ASSERT in the base SetUp() only leaves that function. Without this check the
        // code would go on with no window and a null uiRoot, which Build() passes on as the
        // parent.
        if (HasFatalFailure()) return;
        buttons = &Build(kButtons);
        for (const char* name : {"Lower", "Upper"}) {
            engine::Button* button = Node(*buttons, name).GetComponent<engine::Button>();
            ASSERT_NE(button, nullptr);
            // The name is captured as a pointer to a string literal, so it stays valid after the
            // loop ends. The captured fixture is the owner of clicks, and the base TearDown()
            // takes the engine down before the fixture dies.
            button->AddListener([this, name] { clicks.emplace_back(name); });
        }
        Draw();
    }
    // Dereferences without a check. That holds for "Lower" and "Upper", whose Button components
    // SetUp() has asserted; "Icon" and "Cover" have none.
    engine::Button& ButtonOf(const char* name) { return *Node(*buttons, name).GetComponent<engine::Button>(); }

    engine::GameObject* buttons = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(InputTest, APressReachesTheTopmostButtonUnderThePointerOnly) {
    struct Case {
        float x, y;
        std::vector<std::string> clicked;
    };
    // Points are design units counted from the lower-left corner. (360, 660) lies inside both
    // Upper (350..450 x 650..750) and Lower (300..500 x 600..800), yet only Upper may fire. (310,
    // 610) is inside Lower but left of and below Upper.
    const Case cases[] = {
        {400, 700, {"Upper"}},   // on Upper's child icon: the icon belongs to Upper
        {360, 660, {"Upper"}},
        {310, 610, {"Lower"}},   // Lower only
        {100, 100, {}},          // nothing there
    };
    for (const Case& c : cases) {
        // The cases share one record, so names left from the case before would break the exact
        // comparison below.
        clicks.clear();
        ClickAt(c.x, c.y);
        EXPECT_EQ(clicks, c.clicked) << c.x << "," << c.y;
    }
}

// The press lands on Upper and the release on a spot that belongs to Lower alone. Neither may
// fire: Upper because the pointer left it, Lower because it was never pressed.
TEST_F(InputTest, ReleasingAwayFromThePressedButtonClicksNothing) {
    PressAt(400, 700);
    ReleaseAt(310, 610);
    EXPECT_TRUE(clicks.empty());
}

// Three stages click the same point (400, 700), where Lower, Upper and Cover overlap. clicks is
// not cleared between them, so the last check also proves that the first two stages added nothing.
TEST_F(InputTest, WhatCoversAButtonSwallowsThePress) {
    ButtonOf("Upper").SetInteractable(false);
    Draw();
    ClickAt(400, 700);
    EXPECT_TRUE(clicks.empty()) << "a disabled button on top lets the press through";
    // Upper is made clickable again so that in the second stage only Cover can stop the click.
    // Cover has an image but no button, and as the last child of the root it lies over both
    // buttons.
    ButtonOf("Upper").SetInteractable(true);
    Node(*buttons, "Cover").SetActive(true);
    Draw();
    ClickAt(400, 700);
    EXPECT_TRUE(clicks.empty()) << "a dimming layer over the buttons lets the press through";
    // With Upper and Cover both inactive, Lower is the only one left at this point and has to
    // receive the click.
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
    // SDL gives finger positions as fractions of the window, with y growing downwards, while
    // design y grows upwards. The design point (400, 700) therefore becomes x = 400 / 540, about
    // 0.74, and y = 260 / 960, about 0.27, which is the centre of Upper.
    down.tfinger.x = 400.0f / 540.0f;
    down.tfinger.y = (960.0f - 700.0f) / 960.0f;
    // Copying the press keeps the finger id and the position the same, so the release belongs to
    // the same touch and ends on the same button.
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
        // The flag is read after a step, not straight after the event. The first step shows the
        // key as down and the second must drop it again, so one key press counts for one frame.
        engine->Step(1.0 / 60);
        EXPECT_TRUE(engine->GetInput().BackKeyDown()) << key;
        engine->Step(1.0 / 60);
        EXPECT_FALSE(engine->GetInput().BackKeyDown()) << key;
    }
    // The counter-check: an ordinary key must not raise the flag.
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
    // Each pair has to end with the engine running, because the next pair starts from the state
    // this one leaves behind.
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
    // Checked before the event too, so that the later true can only come from SDL_QUIT.
    EXPECT_FALSE(window->QuitRequested());
    SDL_Event event{};
    event.type = SDL_QUIT;
    window->HandleEvent(*engine, event);
    EXPECT_TRUE(window->QuitRequested());
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// A scroll view over the whole screen whose 2000-tall content holds a
// button near its top (the view shows the content's top at first).
constexpr std::string_view kScrolled = R"({
  "root": { "name": "View", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
    "scroll": { "content": "Content", "vertical": 1 },
    "children": [
      { "name": "Content", "rect": { "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "size": [540, 2000] },
        "image": { "color": "#88CC88" },
        "children": [
          { "name": "Cell", "rect": { "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "size": [200, 200], "position": [0, -300] },
            "image": { "color": "#FFAA00" }, "button": {} } ] } ] } })";

// Fixture with the kScrolled view built and drawn, and clicks counting how often Cell fires. The
// content is 2000 tall in a 960-tall view, which leaves 1040 units to scroll.
class DragTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        view = &Build(kScrolled);
        scroll = view->GetComponent<engine::ScrollView>();
        ASSERT_NE(scroll, nullptr);
        scroll->drivesContent = true;
        scroll->Step(0.0f);
        Node(*view, "Content/Cell").GetComponent<engine::Button>()->AddListener([this] { ++clicks; });
        Draw();
    }
    // Sends a mouse move with the left button held, at a design point. The timestamp is given by
    // hand, so the pace of a drag does not depend on how fast the test runs. Press and release
    // events from the base fixture keep timestamp 0.
    void MoveTo(float x, float y, Uint32 ms) {
        const SDL_FRect f = window->CurrentViewport().ToPixels(x, y, 0.0f, 0.0f);
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.which = 0;
        event.motion.state = SDL_BUTTON_LMASK;
        // The cast cuts off the fraction of a pixel, which is one reason to compare drag distances
        // with a tolerance.
        event.motion.x = static_cast<int>(f.x);
        event.motion.y = static_cast<int>(f.y);
        event.motion.timestamp = ms;
        window->HandleEvent(*engine, event);
    }

    engine::GameObject* view = nullptr;
    engine::ScrollView* scroll = nullptr;
    int clicks = 0;
};

TEST_F(DragTest, AMoveOfAFewUnitsIsStillAPressAndALongerOneADragThatGlides) {
    // The cell's centre is 300 units below the top: design y 660.
    PressAt(270, 660);
    MoveTo(270, 665, 10);  // 5 units: still a press
    ReleaseAt(270, 665);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scroll->Offset(), 0.0f);

    // Cell covers y 560..760, so this press starts on the button. After the drag Cell has moved up
    // by 100 to 660..860, and the release at 700 is on it again. Only the length of the move can
    // therefore keep the click from firing.
    PressAt(270, 600);
    MoveTo(270, 640, 20);   // the finger moves up 40 units: the content follows it up
    MoveTo(270, 700, 40);
    ReleaseAt(270, 700);
    EXPECT_EQ(clicks, 1) << "a drag clicks nothing";
    // The finger went from 600 to 700, so the offset is 100, give or take pixel rounding.
    EXPECT_NEAR(scroll->Offset(), 100.0f, 2.0f);
    EXPECT_GT(scroll->Velocity(), 0.0f) << "released while moving: it glides on";
    // 600 frames of 1/60 s are ten seconds, time enough for the glide to run out. The offset must
    // then have gone at least 10 units past the 100 of the drag, and the velocity must be exactly
    // zero.
    engine->RunFrames(600, 1.0 / 60.0);
    EXPECT_GT(scroll->Offset(), 110.0f);
    EXPECT_EQ(scroll->Velocity(), 0.0f);
}

TEST_F(DragTest, TheWheelScrollsTheViewUnderTheMouse) {
    // Starts well inside the range of 0 to 1040, so that one wheel step is not cut short at an
    // end. A positive wheel value lowers the offset, towards the top of the content.
    scroll->SetOffset(600.0f);
    Draw();
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    event.wheel.preciseY = 1.0f;
    window->HandleEvent(*engine, event);
    EXPECT_NEAR(scroll->Offset(), 600.0f - engine::ScrollView::kWheelStep, 0.01f);
}

}  // namespace
}  // namespace render_test
