// Object pools, the effect controller and the effect's return to its pool.
#include "UiTestSupport.h"
#include "engine/RectTransform.h"
#include "ui/DestroyEffect.h"
#include "ui/EffectController.h"
#include "ui/PrefabPool.h"
#include "ui/PrefabPoolManager.h"

namespace {

using ui_test::kFrame;

// The authored scale of 3 gives the scale check below its meaning: a pooled copy has to come out
// at 1.
constexpr const char* kSpark = R"({"root": {"name": "Spark", "rect": {"size": [10, 10], "scale": [3, 3, 1]},
    "destroyEffect": {"seconds": 0.5}}})";
constexpr const char* kPlain = R"({"root": {"name": "Row"}})";

// The tests work through the manager from Instance(), which keeps the pools by template and
// becomes the parent of returned copies.
class Pools : public ui_test::UiTest {
protected:
    Pools() : manager(*ui::PrefabPoolManager::Instance()) {}
    ui::PrefabPoolManager& manager;
};

// The pool is filled in steps of five. After five requests none is free; the sixth adds five, so
// the total is 10 and 10 - 6 = 4 stay free. The pool pointer is taken before that growth and must
// remain valid through it.
TEST_F(Pools, FirstRequestMakesFiveCopiesAndTheSixthFiveMore) {
    ui::TemplatePtr row = Load(kPlain);
    std::vector<engine::GameObject*> handed;
    for (int i = 0; i < 5; ++i) handed.push_back(manager.GetFree(row));
    ui::PrefabPool* pool = manager.GetPool(row);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->TotalCount(), 5u);
    EXPECT_EQ(pool->FreeCount(), 0u);
    handed.push_back(manager.GetFree(row));
    EXPECT_EQ(pool->TotalCount(), 10u);
    EXPECT_EQ(pool->FreeCount(), 4u);
    for (engine::GameObject* copy : handed) {
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->ActiveSelf()) << "handed out inactive";
    }
    // std::unique drops only neighbouring duplicates, hence the sort. It returns the end when it
    // found none.
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(std::unique(handed.begin(), handed.end()), handed.end()) << "six different copies";
}

// Call the five copies a to e. Taking a and b leaves c, d, e in the queue; returning b and then a
// makes it c, d, e, b, a. Three requests use up the first three, so b comes next and then a.
TEST_F(Pools, AReturnedCopyIsHandedOutAgainFirstInFirstOut) {
    ui::TemplatePtr row = Load(kPlain);
    engine::GameObject* a = manager.GetFree(row);
    engine::GameObject* b = manager.GetFree(row);
    ASSERT_TRUE(manager.RemoveInstance(*b));
    ASSERT_TRUE(manager.RemoveInstance(*a));
    for (int i = 0; i < 3; ++i) manager.GetFree(row);  // the three never handed out
    EXPECT_EQ(manager.GetFree(row), b);
    EXPECT_EQ(manager.GetFree(row), a);
    EXPECT_EQ(manager.GetPool(row)->TotalCount(), 5u) << "no new copy was made";
}

// The copy stands at the world origin and moves under an anchor at (100, 200). Its world position
// must stay (0, 0, 0), so its offset from the parent has to change to make up for the move.
TEST_F(Pools, GetFreeWithAParentMovesTheCopyKeepingItsWorldPosition) {
    ui::TemplatePtr spark = Load(kSpark);
    engine::GameObject& anchor = engine::GameObject::Create("Anchor");
    auto& anchorRect = anchor.AddComponent<engine::RectTransform>();
    anchorRect.anchoredPosition = {100.0f, 200.0f};
    engine::GameObject* copy = manager.GetFree(spark, anchor);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), &anchor);
    EXPECT_EQ(engine::RectTransform::Of(*copy)->WorldPosition(), (engine::Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(engine::RectTransform::Of(*copy)->localScale, (engine::Vector3{1.0f, 1.0f, 1.0f})) << "copies start at scale 1";
}

TEST_F(Pools, RemoveInstanceDeactivatesAndParentsUnderTheManager) {
    ui::TemplatePtr row = Load(kPlain);
    engine::GameObject& elsewhere = engine::GameObject::Create("Elsewhere");
    engine::GameObject* copy = manager.GetFree(row, elsewhere);
    // Copies are handed out inactive, so without this the check for being switched off would prove
    // nothing.
    copy->SetActive(true);
    EXPECT_TRUE(manager.RemoveInstance(*copy));
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_EQ(copy->Parent(), &manager.GetGameObject());
}

TEST_F(Pools, OnlyCopiesItHandedOutAreTakenBackAndOnlyOnce) {
    ui::TemplatePtr row = Load(kPlain);
    engine::GameObject& stranger = engine::GameObject::Create("Stranger");
    EXPECT_FALSE(manager.RemoveInstance(stranger));
    engine::GameObject* copy = manager.GetFree(row);
    EXPECT_TRUE(manager.RemoveInstance(*copy));
    // Five copies were made and one was out, so 5 free is right after its return. Queued a second
    // time it would make 6 and could be handed to two callers at once.
    manager.RemoveInstance(*copy);
    EXPECT_TRUE(Logged("returned twice"));
    EXPECT_EQ(manager.GetPool(row)->FreeCount(), 5u) << "queued once";
}

TEST_F(Pools, MissingTemplatesAndPoolSetUp) {
    try {
        manager.GetFree(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Pool registration error: prefab is Null!");
    }
    try {
        ui::PrefabPool pool(nullptr, 1, 1, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "New pool prefab NULL!");
    }
    ui::TemplatePtr row = Load(kPlain);
    // The counts build on each other: 3 free at first, then the second call raises them to 7
    // rather than adding 7, ResizePoolRow adds 2 for 9, and CreatePool ignores its 50 because this
    // template has a pool.
    ui::PrefabPool& pool = manager.CreateStartPool(row, 3, 10);
    EXPECT_EQ(pool.FreeCount(), 3u);
    EXPECT_EQ(&manager.CreateStartPool(row, 7, 10), &pool);
    EXPECT_EQ(pool.FreeCount(), 7u) << "topped up";
    manager.ResizePoolRow(row, 2);
    EXPECT_EQ(pool.FreeCount(), 9u);
    EXPECT_EQ(&manager.CreatePool(row, 50, 10, nullptr), &pool) << "an existing pool is answered unchanged";
    EXPECT_EQ(pool.FreeCount(), 9u);
}

// The pool starts with 0 copies, so GetFree has to make one on demand instead of returning null.
TEST_F(Pools, APoolWithoutResizeStillAnswers) {
    ui::TemplatePtr row = Load(kPlain);
    ui::PrefabPool& pool = manager.CreatePool(row, 0, 10, nullptr);
    EXPECT_NE(pool.GetFree(), nullptr);
}

TEST_F(Pools, ClearAllDestroysEveryCopy) {
    ui::TemplatePtr row = Load(kPlain);
    // A Ref turns false once its object is destroyed, which a raw pointer could not show. The
    // frame run after ClearAll lets the destruction take effect.
    engine::Ref<engine::GameObject> copy = manager.GetFree(row);
    manager.ClearAll();
    engine->Step(kFrame);
    EXPECT_FALSE(copy);
    EXPECT_EQ(manager.GetPool(row), nullptr);
}

class Effects : public ui_test::UiTest {
protected:
    Effects() : effects(*ui::EffectController::Instance()) {}
    ui::EffectController& effects;
};

// The first effect has lived 6 frames when the second starts. Running 0.5 s less those 6 frames
// brings the first to its end while the second is still 6 frames short; 6 more frames end that
// one.
TEST_F(Effects, TwoQuickCoinCreditsShowTwoCopiesAndBothReturn) {
    engine::GameObject& counter = engine::GameObject::Create("CoinsCounter");
    counter.AddComponent<engine::RectTransform>();
    engine::GameObject* first = effects.CreateCoinEffect({10.0f, 20.0f, 0.0f}, counter);
    engine->RunFrames(6, kFrame);
    engine::GameObject* second = effects.CreateCoinEffect({10.0f, 20.0f, 0.0f}, counter);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->ActiveSelf());
    EXPECT_TRUE(second->ActiveSelf());
    engine->RunFor(0.5 - 6 * kFrame, kFrame);
    EXPECT_FALSE(first->ActiveSelf()) << "back after 0.5 s";
    EXPECT_TRUE(second->ActiveSelf());
    engine->RunFor(6 * kFrame, kFrame);
    EXPECT_FALSE(second->ActiveSelf());
    EXPECT_EQ(first->Parent(), &ui::PrefabPoolManager::Instance()->GetGameObject());
}

struct DepthCase {
    const char* effect;
    engine::Vector3 pos;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.effect; }

class EffectDepth : public Effects, public testing::WithParamInterface<DepthCase> {};

// The given x and y are world coordinates and are kept; z becomes -1, whether the caller passes 7,
// 0, -9 or 2. The anchor stands at (5, 5), so a position applied relative to the parent would come
// out shifted and fail.
TEST_P(EffectDepth, IsAlwaysInFrontOfTheScreen) {
    engine::GameObject& anchor = engine::GameObject::Create("Anchor");
    anchor.AddComponent<engine::RectTransform>().anchoredPosition = {5.0f, 5.0f};
    const std::string which = GetParam().effect;
    const engine::Vector3 pos = GetParam().pos;
    // The last branch serves "starcatcher" and would take a misspelt name as well.
    engine::GameObject* copy = which == "coin"   ? effects.CreateCoinEffect(pos, anchor)
                               : which == "star" ? effects.CreateStarEffect(pos, anchor)
                               : which == "extra" ? effects.CreateExtraEffect(pos, anchor)
                                                  : effects.CreateStarcatcherEffect(pos, anchor);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), &anchor);
    EXPECT_EQ(engine::RectTransform::Of(*copy)->WorldPosition(), (engine::Vector3{pos.x, pos.y, -1.0f}));
    EXPECT_TRUE(copy->ActiveSelf());
}

// The effect name becomes the test's suffix, so it must stay unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EffectDepth,
                         testing::Values(DepthCase{"coin", {1.0f, 2.0f, 7.0f}}, DepthCase{"star", {-30.0f, 4.0f, 0.0f}},
                                         DepthCase{"extra", {0.0f, 0.0f, -9.0f}},
                                         DepthCase{"starcatcher", {270.0f, 480.0f, 2.0f}}),
                         [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.effect); });

TEST_F(Effects, AMissingTemplateShowsNothing) {
    // With no template to copy, the call returns null and logs the field's name instead of
    // throwing.
    effects.StarEffect = nullptr;
    engine::GameObject& anchor = engine::GameObject::Create("Anchor");
    EXPECT_EQ(effects.CreateStarEffect({0.0f, 0.0f, 0.0f}, anchor), nullptr);
    EXPECT_TRUE(Logged("EffectController: cannot show StarEffect"));
}

}  // namespace
