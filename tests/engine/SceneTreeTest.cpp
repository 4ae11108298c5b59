// Scene objects and components: lifecycle order, active flags, deferred
// destroy, lookups and scene loads.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace {

using engine::Component;
using engine::Engine;
using engine::GameObject;

// Writes every hook it receives, tagged with its own tag, into a shared list.
class Recorder : public Component {
public:
    // The list is held by reference, so it must outlive the component. The SceneTree fixture
    // arranges that by its member order.
    Recorder(std::vector<std::string>& calls, std::string tag) : _calls(calls), _tag(std::move(tag)) {}

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update(float) override { Note("Update"); }
    void OnApplicationPause() override { Note("Pause"); }
    void OnApplicationResume() override { Note("Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    // Entries read tag, colon, hook, for example "a:Awake", so one shared list shows the order of
    // hooks across several objects as well as within one.
    void Note(const char* hook) { _calls.push_back(_tag + ":" + hook); }
    std::vector<std::string>& _calls;
    std::string _tag;
};

// GoogleTest builds a new fixture for each test, so a test starts with an empty list and a new
// engine. GameObject::Create takes no engine argument, so this member has to be alive before a
// test body creates its first object.
class SceneTree : public ::testing::Test {
protected:
    // Returns what was recorded and leaves the list empty, so an expectation covers just the hooks
    // since the previous Take. Some tests call it only to drop the set-up hooks.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    // On an active object Awake and OnEnable already run inside this call, so their entries are in
    // the list when it returns.
    Recorder& AddRecorder(GameObject& o, const std::string& tag) { return o.AddComponent<Recorder>(calls, tag); }

    // Declared before the engine and therefore destroyed after it. A hook that runs while the
    // engine is torn down still writes into a live list.
    std::vector<std::string> calls;
    Engine engine;
};

using Calls = std::vector<std::string>;

TEST_F(SceneTree, HooksRunInTheirDocumentedOrder) {
    GameObject& o = GameObject::Create("A");
    AddRecorder(o, "a");
    EXPECT_EQ(Take(), (Calls{"a:Awake", "a:OnEnable"}));

    // Start is held back until the first frame and runs just before the first Update. The second
    // Step shows that it isn't repeated.
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"a:Start", "a:Update"}));
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"a:Update"}));

    engine.Pause();
    engine.Pause();  // already paused: no second notice
    engine.Resume();
    EXPECT_EQ(Take(), (Calls{"a:Pause", "a:Resume"}));

    // Destroy only marks the object here. The next Step delivers OnDisable and OnDestroy, and the
    // Step after that finds nothing left to call.
    o.Destroy();
    EXPECT_EQ(Take(), Calls{}) << "destroy waits for the end of the frame";
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"a:OnDisable", "a:OnDestroy"})) << "a dying object gets no more updates";
    engine.Step(0.1);
    EXPECT_EQ(Take(), Calls{});
}

// Quit works in two passes: both objects hear the quit notice first, and only then is either torn
// down. A hook that handles the notice can thus still rely on the other objects.
TEST_F(SceneTree, QuitNotifiesThenDestroysEverything) {
    AddRecorder(GameObject::Create("A"), "a");
    GameObject& kept = GameObject::Create("Kept");
    AddRecorder(kept, "k");
    // Persistence protects an object from scene loads, not from Quit, so this one is destroyed
    // too, after the object of the active scene.
    kept.DontDestroyOnLoad();
    engine.Step(0.1);
    Take();
    engine.Quit();
    EXPECT_EQ(Take(), (Calls{"a:Quit", "k:Quit", "a:OnDisable", "a:OnDestroy", "k:OnDisable", "k:OnDestroy"}));
    // Adds the roots of both scenes, so a leftover in either one makes the sum nonzero.
    EXPECT_EQ(engine.ActiveScene().RootCount() + engine.PersistentScene().RootCount(), 0u);
}

TEST_F(SceneTree, InactiveObjectsDelayAwakeAndSkipFrames) {
    GameObject& parent = GameObject::Create("Parent");
    GameObject& child = GameObject::Create("Child", parent);
    parent.SetActive(false);
    // The component joins an object that is active itself but hidden by its parent. Awake is
    // therefore owed, not lost, and comes with the first activation.
    AddRecorder(child, "c");
    EXPECT_EQ(Take(), Calls{}) << "no Awake under an inactive parent";
    // ActiveSelf is the object's own flag and ignores the parents, while ActiveInHierarchy needs
    // the whole chain above to be active as well. Hooks and frames follow the second.
    EXPECT_TRUE(child.ActiveSelf());
    EXPECT_FALSE(child.ActiveInHierarchy());
    engine.Step(0.1);
    EXPECT_EQ(Take(), Calls{});

    parent.SetActive(true);
    EXPECT_EQ(Take(), (Calls{"c:Awake", "c:OnEnable"}));
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"c:Start", "c:Update"}));

    // Hooks fire only when the effective state changes. The child goes inactive here, so hiding
    // its parent next changes nothing for it, and neither does setting its own flag again under
    // the hidden parent.
    child.SetActive(false);
    parent.SetActive(false);  // the child is inactive already: nothing more
    EXPECT_EQ(Take(), (Calls{"c:OnDisable"}));
    child.SetActive(true);  // still under an inactive parent
    EXPECT_EQ(Take(), Calls{});
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Calls{"c:OnEnable"})) << "Awake runs once only";
}

TEST_F(SceneTree, ActivationReachesTheWholeSubtreeParentFirst) {
    GameObject& root = GameObject::Create("Root");
    GameObject& mid = GameObject::Create("Mid", root);
    GameObject& leaf = GameObject::Create("Leaf", mid);
    AddRecorder(root, "r");
    AddRecorder(mid, "m");
    AddRecorder(leaf, "l");
    // Drops the Awake and OnEnable entries of the three objects, so the lists below hold only what
    // SetActive causes.
    Take();
    // Both directions run from parent to child. Disabling doesn't reverse the order, so a child's
    // OnDisable can't count on its parent's still being to come.
    root.SetActive(false);
    EXPECT_EQ(Take(), (Calls{"r:OnDisable", "m:OnDisable", "l:OnDisable"}));
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    root.SetActive(true);
    EXPECT_EQ(Take(), (Calls{"r:OnEnable", "m:OnEnable", "l:OnEnable"}));
}

TEST_F(SceneTree, DisabledComponentWaitsForStartUntilEnabled) {
    GameObject& o = GameObject::Create("A");
    Recorder& r = AddRecorder(o, "a");
    // OnEnable has already run inside AddComponent, so switching off yields a matching OnDisable.
    // Start is still owed at this point.
    r.SetEnabled(false);
    EXPECT_EQ(Take(), (Calls{"a:Awake", "a:OnEnable", "a:OnDisable"}));
    engine.Step(0.1);
    EXPECT_EQ(Take(), Calls{});
    // The skipped frame didn't use up Start: it runs in the first frame that finds the component
    // enabled, after OnEnable and before Update.
    r.SetEnabled(true);
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"a:OnEnable", "a:Start", "a:Update"}));
}

TEST_F(SceneTree, MovingUnderAnInactiveParentDisables) {
    GameObject& hidden = GameObject::Create("Hidden");
    hidden.SetActive(false);
    GameObject& o = GameObject::Create("O");
    AddRecorder(o, "o");
    Take();
    // The object's own flag stays on. Only its effective state changes, through the new parent,
    // which is enough for OnDisable.
    ASSERT_TRUE(o.SetParent(&hidden));
    EXPECT_EQ(Take(), (Calls{"o:OnDisable"}));
    EXPECT_EQ(o.Path(), "Hidden/O");
    // A null parent moves the object back to the root of the active scene. Nothing inactive is
    // above it any more, so it is enabled again without a call to SetActive.
    ASSERT_TRUE(o.SetParent(nullptr));
    EXPECT_EQ(Take(), (Calls{"o:OnEnable"}));
    EXPECT_EQ(o.Parent(), nullptr);
    EXPECT_EQ(&o.GetScene(), &engine.ActiveScene());
}

// Runs a change of the hierarchy from its own Update.
class Changer : public Component {
public:
    // Takes the change as a closure, so a test can decide what happens in the middle of the
    // engine's update pass.
    explicit Changer(std::function<void()> change) : _change(std::move(change)) {}

protected:
    void Update(float) override { _change(); }

private:
    std::function<void()> _change;
};

TEST_F(SceneTree, AnUpdateThatHidesOrMovesLaterObjectsStopsTheirUpdateInTheSameFrame) {
    GameObject& hidden = GameObject::Create("Hidden");
    hidden.SetActive(false);
    // The order of creation matters: Changer comes before the objects it affects, so its Update
    // runs while theirs are still due in the same frame.
    GameObject& changer = GameObject::Create("Changer");
    GameObject& parent = GameObject::Create("Parent");
    GameObject& child = GameObject::Create("Child", parent);
    GameObject& moved = GameObject::Create("Moved");
    GameObject& kept = GameObject::Create("Kept");
    // Stays false for the first frame, so the recorders get their Start out of the way and the
    // second frame shows only the effect of the change.
    bool armed = false;
    // The closure refers to locals of the test, so it may run only while the test body does. Both
    // Step calls lie within it.
    changer.AddComponent<Changer>([&] {
        if (!armed) return;
        // Disarmed before the change is made, so the change happens in one frame only.
        armed = false;
        parent.SetActive(false);
        moved.SetParent(&hidden);
    });
    AddRecorder(child, "c");
    AddRecorder(moved, "m");
    AddRecorder(kept, "k");
    engine.Step(0.1);
    Take();

    armed = true;
    engine.Step(0.1);
    // The two OnDisable entries come from inside Changer's Update. Neither hidden object is
    // updated afterwards, although both were due in this frame, while the untouched one still is.
    EXPECT_EQ(Take(), (Calls{"c:OnDisable", "m:OnDisable", "k:Update"}));
}

TEST_F(SceneTree, IdleFramesReuseTheirUpdateListUntilSomethingChanges) {
    GameObject& a = GameObject::Create("A");
    AddRecorder(a, "a");
    engine.Step(0.1);
    engine.Step(0.1);  // nothing changed: the same list
    Take();

    // Added after frames that could share one list, so the next frame must notice the newcomer and
    // rebuild what it walks.
    GameObject& b = GameObject::Create("B", a);
    Recorder& rb = AddRecorder(b, "b");
    engine.Step(0.1);
    // The owed Start runs before the update pass begins, which is why "b:Start" stands ahead of
    // "a:Update" although a comes first in the tree.
    EXPECT_EQ(Take(), (Calls{"b:Awake", "b:OnEnable", "b:Start", "a:Update", "b:Update"}));

    // Each change from here on would go unnoticed if the list were reused blindly: a component
    // switched off and on, a move under a hidden parent, a destroyed object and an activated
    // parent.
    rb.SetEnabled(false);
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"b:OnDisable", "a:Update"}));
    rb.SetEnabled(true);
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"b:OnEnable", "a:Update", "b:Update"}));

    GameObject& hidden = GameObject::Create("Hidden");
    hidden.SetActive(false);
    ASSERT_TRUE(b.SetParent(&hidden));
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"b:OnDisable", "a:Update"}));

    // The second object was moved away from this one above, so it isn't destroyed along with it
    // and can come back below.
    a.Destroy();
    // The first Step removes the object. The second shows that no stale entry for it is left in
    // the list.
    engine.Step(0.1);
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"a:OnDisable", "a:OnDestroy"}));
    hidden.SetActive(true);
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"b:OnEnable", "b:Update"}));
}

TEST_F(SceneTree, RefusesCyclesAndDyingObjects) {
    GameObject& a = GameObject::Create("A");
    GameObject& b = GameObject::Create("B", a);
    // Placing an object under its own child, or under itself, would close a loop with no root.
    // SetParent answers false and leaves the old parent in place.
    EXPECT_FALSE(a.SetParent(&b));
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_EQ(b.Parent(), &a);

    GameObject& c = GameObject::Create("C");
    // The mark reaches the descendants at once, before any frame runs, so b already counts as
    // destroyed in the checks below.
    a.Destroy();
    EXPECT_FALSE(c.SetParent(&b)) << "b dies with a";
    EXPECT_TRUE(b.IsDestroyed());
    // Create returns a reference and so has to deliver an object. With a dying parent it falls
    // back to the root, and the newcomer doesn't die with b.
    GameObject& orphan = GameObject::Create("Orphan", b);
    EXPECT_EQ(orphan.Parent(), nullptr) << "created at the root instead of under a dying parent";
}

TEST_F(SceneTree, DestroyFreesAtTheEndOfTheFrameAndHandlesExpire) {
    GameObject& parent = GameObject::Create("Parent");
    GameObject& child = GameObject::Create("Child", parent);
    Recorder& r = AddRecorder(child, "c");
    // A Ref can be tested after its target is gone, unlike the plain references above, which must
    // not be used once Step has freed the objects.
    engine::Ref<GameObject> parentRef(parent);
    engine::Ref<GameObject> childRef(child);
    engine::Ref<Recorder> recorderRef(r);
    parent.Destroy();
    EXPECT_TRUE(childRef && recorderRef) << "still there until the frame ends";
    // Destroying the grandparent of a component marks it too, although its handle stays valid
    // until the frame ends.
    EXPECT_TRUE(r.IsDestroyed());
    engine.Step(0.1);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(recorderRef);
    EXPECT_EQ(engine.ActiveScene().RootCount(), 0u);
}

TEST_F(SceneTree, DestroyingOneComponentKeepsTheObject) {
    GameObject& o = GameObject::Create("O");
    Recorder& first = AddRecorder(o, "1");
    AddRecorder(o, "2");
    engine.Step(0.1);
    Take();
    first.Destroy();
    // Components() still lists the dying component at index 0, so the survivor is at index 1 until
    // the frame ends. GetComponent skips the dying one.
    EXPECT_EQ(o.GetComponent<Recorder>(), o.Components()[1]) << "a dying component is not found";
    engine.Step(0.1);
    // The removal follows the updates of the frame, so the survivor's Update comes first, and the
    // dying component gets none.
    EXPECT_EQ(Take(), (Calls{"2:Update", "1:OnDisable", "1:OnDestroy"}));
    EXPECT_EQ(o.Components().size(), 1u);
}

// Creates an object and destroys another while the engine walks the tree.
class Mutator : public Component {
public:
    // Keeps a handle, not a reference, because the victim is freed after the first frame while
    // this component goes on updating.
    explicit Mutator(engine::Ref<GameObject> victim) : _victim(victim) {}
    // Numbers the spawned objects, so their names run Spawn0, Spawn1 and so on.
    int created = 0;

protected:
    void Update(float) override {
        // Adds a child to the very object being updated, the case in which a walk over a live
        // child list would be disturbed.
        GameObject::Create("Spawn" + std::to_string(created++), GetGameObject());
        // The handle gives null once the victim is freed, so the second frame skips the call.
        if (GameObject* v = _victim.Get()) v->Destroy();
    }

private:
    engine::Ref<GameObject> _victim;
};

TEST_F(SceneTree, TreeChangesDuringUpdateAreSafe) {
    GameObject& m = GameObject::Create("M");  // updated before the victim
    GameObject& victim = GameObject::Create("Victim");
    AddRecorder(victim, "v");
    m.AddComponent<Mutator>(engine::Ref<GameObject>(victim));
    Take();
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"v:Start", "v:OnDisable", "v:OnDestroy"}))
        << "destroyed before its turn: Start ran, Update did not";
    engine.Step(0.1);
    // One child for each of the two frames. The frame that freed the victim did not lose the child
    // created in it.
    EXPECT_EQ(m.ChildCount(), 2u);
    EXPECT_EQ(engine.Find("Victim"), nullptr);
}

TEST_F(SceneTree, LookupsByNamePathAndType) {
    GameObject& root = GameObject::Create("Root");
    GameObject& panel = GameObject::Create("Panel", root);
    GameObject& button = GameObject::Create("Button", panel);
    AddRecorder(button, "b");
    GameObject& other = GameObject::Create("Other");
    Recorder& otherRecorder = AddRecorder(other, "o");

    // A bare name is searched through the whole subtree, two levels down here. A name with slashes
    // is a path and must match the order of the levels, so "Button/Panel" finds nothing.
    EXPECT_EQ(root.FindChild("Button"), &button);
    EXPECT_EQ(root.FindChild("Panel/Button"), &button);
    EXPECT_EQ(root.FindChild("Button/Panel"), nullptr);
    EXPECT_EQ(engine.Find("Root/Panel/Button"), &button);
    EXPECT_EQ(engine.Find("Button"), &button);
    EXPECT_EQ(engine.Find("Missing"), nullptr);
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(), button.GetComponent<Recorder>());

    // Hides the button through its parent while its own flag stays on. The lookups below differ in
    // whether they respect that.
    panel.SetActive(false);
    EXPECT_EQ(engine.Find("Button"), nullptr) << "inactive objects are not found by name";
    EXPECT_EQ(root.FindChild("Panel/Button"), &button) << "paths below an object include inactive ones";
    EXPECT_EQ(engine.FindObjectOfType<Recorder>(), &otherRecorder);
    // The argument true includes inactive objects, so the recorder under the hidden panel is
    // counted beside the visible one.
    EXPECT_EQ(engine.FindObjectsOfType<Recorder>(true).size(), 2u);
}

TEST_F(SceneTree, SceneLoadKeepsOnlyPersistentObjects) {
    GameObject& kept = GameObject::Create("Kept");
    kept.DontDestroyOnLoad();
    GameObject& child = GameObject::Create("Child", kept);
    child.DontDestroyOnLoad();  // not a root: refused, the root's choice holds
    AddRecorder(GameObject::Create("Gone"), "g");
    Take();

    bool populated = false;
    // The callback gets the new scene and has run by the time LoadScene returns, which is why the
    // flag can be checked at once.
    engine.LoadScene("Map", [&](engine::Scene& s) { populated = s.Name() == "Map"; });
    EXPECT_TRUE(populated);
    // The old scene is torn down inside the load itself. No Step is needed, unlike after Destroy.
    EXPECT_EQ(Take(), (Calls{"g:OnDisable", "g:OnDestroy"}));
    EXPECT_EQ(engine.ActiveScene().Name(), "Map");
    EXPECT_EQ(engine.Find("Gone"), nullptr);
    EXPECT_EQ(engine.Find("Kept/Child"), &child);
    // A child has no scene choice of its own. It sits in the persistent scene because its root
    // does.
    EXPECT_EQ(child.GetScene().Name(), Engine::kPersistentSceneName);
}

TEST_F(SceneTree, AFailingHookIsLoggedAndTheFrameGoesOn) {
    // Throws in every Update. It is added ahead of the recorder on the same object, so the
    // recorder's hooks prove that the frame carried on past the error.
    struct Failing : Component {
        void Update(float) override { throw std::runtime_error("boom"); }
    };
    GameObject& o = GameObject::Create("O");
    o.AddComponent<Failing>();
    AddRecorder(o, "after");
    std::vector<std::string> errors;
    // Declared after the list it fills and so destroyed before it. Only errors are kept; other log
    // levels would spoil the count.
    engine::LogSubscription sub([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
    engine.Step(0.1);
    EXPECT_EQ(Take(), (Calls{"after:Awake", "after:OnEnable", "after:Start", "after:Update"}));
    ASSERT_EQ(errors.size(), 1u);
    // The message has to name both the object and the cause, or a failing hook couldn't be traced
    // from the log.
    EXPECT_NE(errors[0].find("'O'"), std::string::npos);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

// Uses no fixture, because the engine member of SceneTree would already be the one allowed
// instance.
TEST(EngineInstance, OnlyOneAtATime) {
    EXPECT_EQ(Engine::TryCurrent(), nullptr);
    {
        Engine first;
        EXPECT_EQ(&Engine::Current(), &first);
        // The failed constructor must leave the first engine in charge, and leaving the block must
        // clear the current one, so that a later test can create its own.
        EXPECT_THROW(Engine second, std::logic_error);
    }
    EXPECT_EQ(Engine::TryCurrent(), nullptr);
}

}  // namespace
