// The user-interface toolkit: rectangles, the animator, buttons.
#include <optional>

#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/Vector.h"

namespace {

// One frame at 60 a second, so 15 frames make 0.25 seconds and 30 make half a second.
constexpr double kFrame = 1.0 / 60.0;

class Toolkit : public testing::Test {
protected:
    Toolkit() { engine.emplace(); }
    // Adds a rectangle with its default values. A test sets only the fields it depends on.
    engine::RectTransform& Rect(engine::GameObject& object) { return object.AddComponent<engine::RectTransform>(); }
    // Shares its name with the namespace. That works because a name in front of :: is looked up
    // among namespaces and types only, so engine::Button still finds the namespace.
    std::optional<engine::Engine> engine;
};

TEST_F(Toolkit, RectanglesFollowAnchorsPivotAndParents) {
    engine::GameObject& screen = engine::GameObject::Create("Screen");
    auto& screenRect = Rect(screen);
    screenRect.sizeDelta = {540.0f, 960.0f};
    // The centre of a 540 by 960 screen, which puts its lower left corner at the origin and its
    // top edge at 960.
    screenRect.anchoredPosition = {270.0f, 480.0f};

    engine::GameObject& bar = engine::GameObject::Create("Bar", screen);
    auto& barRect = Rect(bar);
    barRect.anchorMin = {0.0f, 1.0f};
    barRect.anchorMax = {1.0f, 1.0f};
    barRect.pivot = {0.5f, 1.0f};
    // The anchors span the parent's full width, so the width here is relative: 540 - 40 = 500.
    // Vertically they coincide, so 100 is the height itself.
    barRect.sizeDelta = {-40.0f, 100.0f};
    EXPECT_EQ(barRect.Size(), (engine::Vector2{500.0f, 100.0f}));
    EXPECT_EQ(barRect.WorldPosition(), (engine::Vector3{270.0f, 960.0f, 0.0f})) << "top edge, centred";

    engine::GameObject& icon = engine::GameObject::Create("Icon", bar);
    auto& iconRect = Rect(icon);
    iconRect.anchorMin = iconRect.anchorMax = {0.0f, 0.0f};
    iconRect.sizeDelta = {20.0f, 20.0f};
    iconRect.anchoredPosition = {10.0f, 10.0f};
    // Set after the icon was placed, so the icon's world position has to follow later changes of
    // its parent. Its offset from the bar's pivot is (-250 + 10, -100 + 10) = (-240, -90), doubled
    // to (-480, -180).
    barRect.localScale = {2.0f, 2.0f, 1.0f};
    // The bar's lower-left corner is (-250, -100) in its space; scaled by 2
    // around its pivot at (270, 960).
    EXPECT_EQ(iconRect.WorldPosition(), (engine::Vector3{270.0f - 480.0f, 960.0f - 180.0f, 0.0f}));

    // The inverse of the calculation above: it has to undo the parent's offset and scale so that
    // the world position reads back as given.
    iconRect.SetWorldPosition({100.0f, 500.0f, -1.0f});
    EXPECT_EQ(iconRect.WorldPosition(), (engine::Vector3{100.0f, 500.0f, -1.0f}));

    // A point of the icon converted into the screen's space and back.
    const engine::Vector2 onScreen = engine::RectTransform::ConvertPoint(iconRect, screenRect, {5.0f, 0.0f});
    // The icon inherits the scale of 2, so 5 units become 10 and the point lies at (110, 500) in
    // the world. Less the screen's centre (270, 480) this gives (-160, 20).
    EXPECT_EQ(onScreen, (engine::Vector2{100.0f + 10.0f - 270.0f, 500.0f - 480.0f}));
    EXPECT_EQ(engine::RectTransform::ConvertPoint(screenRect, iconRect, onScreen), (engine::Vector2{5.0f, 0.0f}));

    iconRect.SetWidth(64.0f);
    // Only the width changes; the height of 20 stays.
    EXPECT_EQ(iconRect.Size(), (engine::Vector2{64.0f, 20.0f}));
}

TEST_F(Toolkit, AClipEndsAfterItsDurationAndReportsOnce) {
    engine::GameObject& panel = engine::GameObject::Create("Panel");
    auto& rect = Rect(panel);
    auto& animator = panel.AddComponent<engine::Animator>();
    animator.SetClip("Show", {0.5f, engine::Tween::Fade, &rect, 0.0f, 1.0f, {}, {}});
    int ended = 0;
    animator.SetEndedHandler([&] { ++ended; });
    animator.SetTrigger("Show");
    // The trigger applies the clip's first value at once, before any frame, so the panel doesn't
    // show its old state for a moment.
    EXPECT_FLOAT_EQ(rect.opacity, 0.0f);
    // 15 frames are 0.25 of the clip's 0.5 seconds, so the fade stands halfway. The next 15
    // complete it.
    engine->RunFrames(15, kFrame);
    EXPECT_NEAR(rect.opacity, 0.5f, 1e-4f);
    EXPECT_EQ(ended, 0);
    engine->RunFrames(15, kFrame);
    EXPECT_EQ(ended, 1);
    EXPECT_FLOAT_EQ(rect.opacity, 1.0f);
    engine->RunFrames(30, kFrame);
    EXPECT_EQ(ended, 1);
}

TEST_F(Toolkit, ATriggerWithoutAClipEndsOnTheNextFrame) {
    engine::GameObject& panel = engine::GameObject::Create("Panel");
    auto& animator = panel.AddComponent<engine::Animator>();
    int ended = 0;
    animator.SetEndedHandler([&] { ++ended; });
    // No clip has this name. The end is still reported, so a caller that waits for it isn't left
    // hanging, but in the next frame and not from within SetTrigger.
    animator.SetTrigger("Unknown");
    EXPECT_EQ(ended, 0);
    engine->Step(kFrame);
    EXPECT_EQ(ended, 1);
}

TEST_F(Toolkit, ANewTriggerReplacesARunningClip) {
    engine::GameObject& panel = engine::GameObject::Create("Panel");
    auto& rect = Rect(panel);
    auto& animator = panel.AddComponent<engine::Animator>();
    animator.SetClip("Slide", {0.2f, engine::Tween::Slide, &rect, 0.0f, 1.0f, {0.0f, -100.0f}, {0.0f, 0.0f}});
    animator.SetClip("Pop", {0.2f, engine::Tween::Scale, &rect, 0.5f, 1.0f, {}, {}});
    int ended = 0;
    animator.SetEndedHandler([&] { ++ended; });
    animator.SetTrigger("Slide");
    EXPECT_EQ(rect.anchoredPosition, (engine::Vector2{0.0f, -100.0f}));
    // Three frames are 0.05 of the 0.2 seconds, so the slide is cut off on its way.
    engine->RunFrames(3, kFrame);
    animator.SetTrigger("Pop");
    // 20 frames are a third of a second, longer than either clip, so whatever runs has ended by
    // then.
    engine->RunFrames(20, kFrame);
    EXPECT_EQ(ended, 1) << "the replaced clip never reports";
    // The first slide was cut off away from its target. The second must still end at the authored
    // place and not measure from where the first one stopped.
    animator.SetTrigger("Slide");
    engine->RunFrames(20, kFrame);
    EXPECT_EQ(rect.anchoredPosition, (engine::Vector2{0.0f, 0.0f})) << "slides come back to the resting place";
}

TEST_F(Toolkit, AShowClipThatOnlyScalesUndoesTheFadeOfTheHideClip) {
    // A window whose hide clip fades it out and whose show clip scales it in
    // must be opaque again when shown a second time.
    engine::GameObject& panel = engine::GameObject::Create("Panel");
    auto& rect = Rect(panel);
    auto& animator = panel.AddComponent<engine::Animator>();
    animator.SetClip("Show", {0.2f, engine::Tween::Scale, &rect, 0.8f, 1.0f, {}, {}});
    animator.SetClip("Hide", {0.15f, engine::Tween::Fade, &rect, 1.0f, 0.0f, {}, {}});
    animator.SetTrigger("Show");
    engine->RunFrames(20, kFrame);
    animator.SetTrigger("Hide");
    engine->RunFrames(20, kFrame);
    EXPECT_FLOAT_EQ(rect.opacity, 0.0f);
    // This clip only scales, so the opacity of 0 left by the hide clip has to be put back by the
    // trigger itself. The check follows at once, with no frame between.
    animator.SetTrigger("Show");
    EXPECT_FLOAT_EQ(rect.opacity, 1.0f) << "shown again, not transparent";
    EXPECT_FLOAT_EQ(rect.localScale.x, 0.8f);
    engine->RunFrames(20, kFrame);
    EXPECT_FLOAT_EQ(rect.opacity, 1.0f);
    EXPECT_FLOAT_EQ(rect.localScale.x, 1.0f);
}

TEST_F(Toolkit, ButtonsRunTheirHandlersOnlyWhenLiveAndInteractable) {
    engine::GameObject& object = engine::GameObject::Create("Play");
    auto& button = object.AddComponent<engine::Button>();
    std::vector<int> calls;
    // The returned handle identifies this listener for the removal made by the third one.
    const auto first = button.AddListener([&] { calls.push_back(1); });
    button.AddListener([&] { throw std::runtime_error("broken handler"); });
    // Removes a listener while the click is still going through the list, which must not disturb
    // that pass.
    button.AddListener([&] {
        calls.push_back(3);
        button.RemoveListener(first);
    });
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(calls, (std::vector<int>{1, 3})) << "a throwing handler does not stop the others";
    EXPECT_TRUE(button.Click());
    // The second click adds only 3. The third listener also removes the first one again, and that
    // repeated removal must do no harm.
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 3}));
    button.SetInteractable(false);
    EXPECT_FALSE(button.Click());
    button.SetInteractable(true);
    object.SetActive(false);
    EXPECT_FALSE(button.Click());
    object.SetActive(true);
    button.RemoveAllListeners();
    // With no listeners left the click still counts: the result tells whether the button accepted
    // it, not whether a handler ran.
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(calls.size(), 3u);
}

TEST(Colors, ParseHexText) {
    EXPECT_EQ(engine::Color::FromHex("#FF0000"), (engine::Color{1.0f, 0.0f, 0.0f, 1.0f}));
    // Both cases of letters are read, and upper case is written. The alpha 80 survives the way
    // through a float and back.
    EXPECT_EQ(engine::Color::FromHex("#00ff0080")->ToHex(), "#00FF0080");
    // In turn: empty, no leading #, too few digits, letters that aren't hexadecimal digits, and
    // too many digits.
    for (const char* bad : {"", "FF0000", "#FF00", "#GG0000", "#FF0000FF00"}) EXPECT_FALSE(engine::Color::FromHex(bad)) << bad;
}

}  // namespace
