// The single-instance pattern: creation and name, same instance, existing
// objects, shutdown warnings, quitting, concurrent first lookups.
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "core/Singleton.h"

namespace game_test {

// Counts its Awake calls and keeps what a lookup made during Awake answered, so tests can see
// whether creation ran once and whether the nested lookup got the same object.
class GameController : public core::Singleton<GameController> {
public:
    int awakes = 0;
    GameController* foundInAwake = nullptr;

protected:
    void Awake() override {
        ++awakes;
        // This lookup runs while the outer Instance() call may still be creating the object, so
        // creation has to cope with being entered again on the same thread. It also means that
        // each added GameController makes a lookup of its own, which matters when warnings are
        // counted.
        foundInAwake = Instance();
    }
};

class Renamed : public core::Singleton<Renamed> {
public:
    // A type that supplies this function sets its own singleton name in place of the class name.
    static std::string_view TypeName() { return "CustomName"; }
};

// Checks the name of a template instance: the arguments stay, as in "Templated<int>", while the
// namespace is left out.
template <class T>
class Templated : public core::Singleton<Templated<T>> {};

class Slow : public core::Singleton<Slow> {
public:
    Slow() {
        // Counting and then yielding inside the constructor gives other threads a chance to reach
        // Instance() before the first construction is done.
        ++constructed;
        std::this_thread::yield();
    }
    static inline std::atomic<int> constructed{0};
};

}  // namespace game_test

namespace {

using game_test::GameController;

class SingletonTest : public ::testing::Test {
protected:
    // The callback writes into the warnings list, which is declared before the subscription. It
    // therefore exists before the first message can come and is destroyed after the subscription
    // has ended. The engine starts only in the constructor body, so its start is already listened
    // to.
    SingletonTest() : sub([this](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(text);
    }) {
        engine.emplace();
    }
    ~SingletonTest() override {
        engine.reset();
        core::SingletonRegistry::ResetForTests();
    }

    std::optional<engine::Engine> engine;
    std::vector<std::string> warnings;
    engine::LogSubscription sub;
};

const std::string kDestroyedWarning = "[Singleton] Instance 'GameController' already destroyed. Returning null.";

TEST_F(SingletonTest, FirstLookupCreatesAKeptObjectNamedAfterTheType) {
    GameController* first = GameController::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetGameObject().Name(), "GameController (Singleton)");
    EXPECT_EQ(GameController::Instance(), first);
    EXPECT_EQ(first->awakes, 1);
    EXPECT_EQ(first->foundInAwake, first) << "a lookup from its own Awake answers the new instance";

    engine->LoadScene("Quiz");
    engine->Step(0.1);
    EXPECT_EQ(GameController::Instance(), first) << "survives scene loads";
    EXPECT_EQ(engine->FindObjectsOfType<GameController>(true).size(), 1u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SingletonTest, TakesAnInstancePlacedInTheScene) {
    engine::GameObject& placed = engine::GameObject::Create("Controllers");
    // An inactive object must be found too. The root counts below, 1 in the active scene and 0 in
    // the persistent one, show that the lookup neither created a second object nor moved this one.
    placed.SetActive(false);
    GameController& authored = placed.AddComponent<GameController>();
    EXPECT_EQ(GameController::Instance(), &authored);
    EXPECT_EQ(engine->ActiveScene().RootCount(), 1u);
    EXPECT_EQ(engine->PersistentScene().RootCount(), 0u);
}

TEST_F(SingletonTest, NamesAreThePlainClassName) {
    EXPECT_EQ(GameController::SingletonName(), "GameController");
    EXPECT_EQ(game_test::Renamed::SingletonName(), "CustomName");
    EXPECT_EQ(game_test::Templated<int>::SingletonName(), "Templated<int>");
    EXPECT_EQ(game_test::Renamed::Instance()->GetGameObject().Name(), "CustomName (Singleton)");
}

TEST_F(SingletonTest, AfterTheInstanceIsDestroyedEveryLookupWarnsAndAnswersNull) {
    GameController* first = GameController::Instance();
    first->GetGameObject().Destroy();
    EXPECT_EQ(GameController::Instance(), nullptr) << "shutting down from the destroy call on";
    engine->Step(0.1);
    // Adding the component runs its Awake, whose lookup gives the fourth warning counted below.
    engine::GameObject::Create("Late").AddComponent<GameController>();
    EXPECT_EQ(GameController::Instance(), nullptr) << "a new object of the type does not revive it";
    EXPECT_EQ(GameController::Instance(), nullptr);
    // Four lookups: the three above and the one in the late object's Awake.
    EXPECT_EQ(warnings, (std::vector<std::string>(4, kDestroyedWarning))) << "one warning per lookup";
}

TEST_F(SingletonTest, DestroyingAnotherObjectOfTheTypeChangesNothing) {
    GameController* first = GameController::Instance();
    engine::GameObject& spare = engine::GameObject::Create("Spare");
    // The spare's own Awake looks up the first instance. Destroying the spare must not start the
    // shutdown, which belongs to the instance in use and not to the type's other objects.
    spare.AddComponent<GameController>();
    spare.Destroy();
    engine->Step(0.1);
    EXPECT_EQ(GameController::Instance(), first);
    EXPECT_TRUE(warnings.empty());
}

// Looks the controller up from its own OnDestroy (as teardown code does).
struct LateLookup : engine::Component {
    // The counter is held by reference because the component is gone after the quit, while the
    // test still has to read the result.
    explicit LateLookup(int& nulls) : nulls(nulls) {}
    void OnDestroy() override {
        if (GameController::Instance() == nullptr) ++nulls;
    }
    int& nulls;
};

TEST_F(SingletonTest, QuittingShutsDownEvenTypesNeverLookedUp) {
    int nulls = 0;
    engine::GameObject::Create("Teardown").AddComponent<LateLookup>(nulls);
    // No GameController was looked up before this point, so the one in OnDestroy is the first
    // ever. It must answer null instead of creating an object in the middle of teardown. That
    // lookup and the one after the quit make the two warnings.
    engine->Quit();
    EXPECT_EQ(nulls, 1) << "no new instance is created while quitting";
    EXPECT_EQ(engine->PersistentScene().RootCount(), 0u);
    EXPECT_EQ(GameController::Instance(), nullptr);
    EXPECT_EQ(warnings, (std::vector<std::string>(2, kDestroyedWarning)));
}

TEST_F(SingletonTest, ConcurrentFirstLookupsCreateOneInstance) {
    // The counter is static and keeps its value when the test is repeated in one process, so it
    // starts again from zero.
    game_test::Slow::constructed = 0;
    constexpr int kThreads = 8;
    std::vector<game_test::Slow*> seen(kThreads, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            // Each thread writes only its own slot, and the slots are read after the joins, so the
            // vector needs no lock.
            seen[i] = game_test::Slow::Instance();
        });
    // The threads spin until this flag is set, so their first lookups start as close together as
    // possible instead of one by one as the threads are created.
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(game_test::Slow::constructed.load(), 1);
    for (game_test::Slow* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_NE(seen[0], nullptr);
}

TEST_F(SingletonTest, ResetForTestsClearsTheShutdown) {
    GameController::Instance()->GetGameObject().Destroy();
    engine->Step(0.1);
    EXPECT_EQ(GameController::Instance(), nullptr);
    engine.reset();
    // The reset comes after the old engine is gone and before the new one starts. It removes the
    // shut-down state left by the destroyed instance, so the next lookup can create a fresh one.
    core::SingletonRegistry::ResetForTests();
    engine.emplace();
    EXPECT_NE(GameController::Instance(), nullptr);
}

}  // namespace
