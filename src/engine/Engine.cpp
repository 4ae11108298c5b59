/*
 * Runs the frame loop and owns the scenes, the routine scheduler and the destroy queues. Step
 * moves time on, runs hooks and routines over a cached list of live components, and then carries
 * out what those hooks only queued: destroys, a scene load, a quit. The _inFrame flag decides
 * whether LoadScene and Quit act at once or wait for the end of the frame. Handles (Ref) are used
 * wherever a hook might free an entry before the loop reaches it.
 */
#include "engine/Engine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/MainThreadDispatcher.h"
#include "engine/SteadyFrameClock.h"

namespace engine {
namespace {

std::atomic<Engine*> current{nullptr};

}  // namespace

Engine::Engine(std::string firstScene)
    : _activeScene(std::make_unique<Scene>(std::move(firstScene))),
      _persistentScene(std::make_unique<Scene>(std::string(kPersistentSceneName))),
      _frameClock(std::make_unique<SteadyFrameClock>()) {
    // The exchange succeeds only when no engine is registered. When it fails, the constructor
    // throws, the destructor does not run, and the first engine stays registered.
    Engine* expected = nullptr;
    if (!current.compare_exchange_strong(expected, this))
        throw std::logic_error("Engine: another Engine is alive; only one may exist at a time");
}

Engine::~Engine() {
    // The order matters: quitting runs the destroy hooks, which may need Engine::Current(), so the
    // pointer is cleared last. Routines go before the scenes that hold their owners.
    if (!_quitDone) QuitNow();
    _routines.Clear();
    _activeScene.reset();
    _persistentScene.reset();
    MainThreadDispatcher::Clear();
    current.store(nullptr);
}

Engine& Engine::Current() {
    Engine* e = current.load();
    if (e == nullptr) throw std::logic_error("Engine: no Engine is alive (create one before scene objects)");
    return *e;
}

Engine* Engine::TryCurrent() { return current.load(); }

void Engine::Step() { Step(_frameClock->NextDelta()); }

void Engine::Step(double deltaSeconds) {
    if (_quitDone) return;
    // A nested frame would move time on and could refill the component list that RunStartAndUpdate
    // is still walking.
    if (_inFrame) {
        Log::Error("Engine: Step called from inside a frame; refused");
        return;
    }
    if (!std::isfinite(deltaSeconds) || deltaSeconds < 0.0) {
        Log::Error("Engine: frame delta " + std::to_string(deltaSeconds) + " is not a length of time; taken as 0");
        deltaSeconds = 0.0;
    }
    _inFrame = true;
    AdvanceTime(deltaSeconds);
    MainThreadDispatcher::RunPending();
    _input.LatchFrame();
    RunStartAndUpdate();
    _routines.RunRoutineStep();
    _routines.RunEndOfFrameStep();
    RunDestroyStep();
    _inFrame = false;
    // Both follow the clearing of _inFrame because each sets and clears that flag around its own
    // destroys. The load goes first, so a quit asked for in the same frame also tears down the
    // newly built scene.
    if (_pendingLoad) ApplySceneLoad();
    if (_quitRequested) QuitNow();
}

void Engine::RunFrames(int frames, double deltaSeconds) {
    for (int i = 0; i < frames && !_quitDone; ++i) Step(deltaSeconds);
}

void Engine::RunFor(double seconds, double deltaSeconds) {
    // Written as a negation so that NaN is turned away too; with a zero delta the loop below would
    // never reach its end.
    if (!(deltaSeconds > 0.0)) return;
    // The end is fixed in whole nanoseconds. A total that falls short of it by no more than the
    // tolerance counts as reached, so a rounding remainder does not cost an extra frame.
    const std::int64_t end = _timeNs + static_cast<std::int64_t>(std::llround(seconds * 1e9));
    while (_timeNs + RoutineScheduler::kSecondsToleranceNs < end && !_quitDone) Step(deltaSeconds);
}

void Engine::RunUntil(const std::function<bool()>& stop) {
    using namespace std::chrono;
    auto next = steady_clock::now();
    while (!_quitDone && !(stop && stop())) {
        Step();
        if (_targetFrameRate <= 0) continue;
        // Counts from the previous deadline and not from now, so a sleep that runs slightly long
        // is made up by the next one. At 60 frames per second the deadlines lie about 16.7 ms
        // apart.
        next += duration_cast<steady_clock::duration>(duration<double>(1.0 / _targetFrameRate));
        const auto now = steady_clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else
            next = now;  // late: do not try to catch up
    }
}

void Engine::SetFrameClock(std::unique_ptr<FrameClock> clock) {
    if (clock) _frameClock = std::move(clock);
}

void Engine::LoadScene(std::string name, std::function<void(Scene&)> populate) {
    // Replaces a load that is still waiting: of several calls in one frame, only the last takes
    // effect.
    _pendingLoad = std::make_unique<PendingLoad>(PendingLoad{std::move(name), std::move(populate)});
    if (!_inFrame) ApplySceneLoad();
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    const auto slash = nameOrPath.find('/');
    for (Scene* scene : {_activeScene.get(), _persistentScene.get()}) {
        for (GameObject* root : scene->Roots()) {
            GameObject* found = nullptr;
            // Without a slash the name may match the root or something below it. With one,
            // "Menu/Panel/Title" needs a root named "Menu", which is then asked for "Panel/Title".
            if (slash == std::string_view::npos) {
                found = root->Name() == nameOrPath ? root : root->FindChild(nameOrPath);
            } else if (root->Name() == nameOrPath.substr(0, slash)) {
                found = root->FindChild(nameOrPath.substr(slash + 1));
            }
            // An inactive or dying match does not end the search; the next root is tried. Other
            // matches under the same root are not looked at.
            if (found != nullptr && found->ActiveInHierarchy() && !found->IsDestroyed()) return found;
        }
    }
    return nullptr;
}

void Engine::Pause() {
    if (_paused) return;
    // Set before the hooks run, so they see IsPaused() as true and a Pause call from one of them
    // returns at once.
    _paused = true;
    Notify([](Component& c) { c.NotifyPause(true); });
}

void Engine::Resume() {
    if (!_paused) return;
    _paused = false;
    Notify([](Component& c) { c.NotifyPause(false); });
}

void Engine::Quit() {
    if (_quitRequested) return;
    _quitRequested = true;
    if (!_inFrame) QuitNow();
}

void Engine::AdvanceTime(double deltaSeconds) {
    ++_frameCount;
    _deltaSeconds = deltaSeconds;
    // Whole nanoseconds, carrying the rounding remainder to the next frame,
    // so the total stays within a nanosecond of the summed deltas.
    const double exactNs = deltaSeconds * 1e9 + _carryNs;
    // With frames of 1/60 s, 16666666.67 rounds to 16666667 and carries -0.33; the next frame adds
    // 16666666 and carries 0.33, the third adds 16666667. Three frames make exactly 50000000 ns.
    const auto wholeNs = static_cast<std::int64_t>(std::llround(exactNs));
    _carryNs = exactNs - static_cast<double>(wholeNs);
    _timeNs += wholeNs;
    _routines.SetFrame(_frameCount, _timeNs);
    Clock::OnFrame(deltaSeconds);
}

void Engine::RunStartAndUpdate() {
    // The buffers are kept between frames: an idle frame allocates nothing.
    std::vector<Ref<Component>>& live = _frameComponents;
    // The versions start at 1 and 0, so the first frame always collects. A change made by a hook
    // later in this frame raises _hierarchyVersion and forces a new collection in the next one.
    if (_frameComponentsVersion != _hierarchyVersion) {
        CollectLiveComponents(live, _frameObjects);
        _frameComponentsVersion = _hierarchyVersion;
    }
    // Every collected object was active in hierarchy; while no hook changes
    // the hierarchy, that still holds and needs no walk up per component.
    const std::uint64_t collected = _hierarchyVersion;
    // Two passes, so every due Start in the list has run before the first Update. Once a hook
    // changes the hierarchy the versions differ, and each remaining component checks its object
    // itself.
    for (const Ref<Component>& c : live)
        if (Component* component = c.Get()) component->PrepareFrame(_hierarchyVersion == collected);
    const float delta = DeltaTime();
    for (const Ref<Component>& c : live)
        if (Component* component = c.Get()) component->RunUpdate(delta, _hierarchyVersion == collected);
}

void Engine::RunDestroyStep() {
    // Hooks run here may destroy more; loop until nothing is queued.
    while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
        // Taken out of the member first, because hooks may queue more while the loop runs; those
        // entries wait for the next round. If a parent and its child are both queued and the
        // parent is freed first, the child's handle answers null and is skipped.
        auto components = std::move(_destroyComponents);
        _destroyComponents.clear();
        for (const Ref<Component>& c : components)
            if (Component* component = c.Get()) DestroyNow(*component);
        auto objects = std::move(_destroyObjects);
        _destroyObjects.clear();
        for (const Ref<GameObject>& o : objects)
            if (GameObject* object = o.Get()) DestroyNow(*object);
    }
    _routines.Sweep();
}

void Engine::DestroyNow(Component& component) {
    component.RunDestroyHooks();
    // Routines are stopped and swept while their owner still exists; only then is the component
    // removed from its object.
    _routines.StopAll(component);
    _routines.Sweep();
    component.GetGameObject().RemoveComponent(component);
}

void Engine::DestroyNow(GameObject& object) {
    // Run the hooks until the subtree holds no component that has not had
    // them (a hook may add objects or components under a dying object).
    for (;;) {
        // Collected afresh on each pass. If a child's OnDestroy adds a component to the parent,
        // the next pass finds only that one, and the pass after it finds none and ends the loop.
        std::vector<GameObject*> subtree;
        object.CollectSubtree(subtree);
        std::vector<Ref<Component>> pending;
        for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)  // children first
            for (const auto& c : (*it)->_components)
                if (!c->_destroyHooksRun) pending.emplace_back(c.get());
        if (pending.empty()) break;
        for (const Ref<Component>& c : pending)
            if (Component* component = c.Get()) {
                component->RunDestroyHooks();
                _routines.StopAll(*component);
            }
    }
    _routines.Sweep();
    // Owns the detached object until the function returns, which frees it after its hooks have run
    // and its routines are swept.
    std::unique_ptr<GameObject> freed = object.DetachFromOwner();
}

void Engine::ApplySceneLoad() {
    // Taken out before any hook runs, so a LoadScene call from a destroy hook is stored as a new
    // request and does not overwrite this one.
    std::unique_ptr<PendingLoad> load = std::move(_pendingLoad);
    if (!load) return;
    _inFrame = true;  // the destroys below run their hooks as in a frame
    DestroyAllIn({_activeScene.get()});
    _inFrame = false;
    _activeScene = std::make_unique<Scene>(load->name);
    NoteHierarchyChange();
    if (load->populate) load->populate(*_activeScene);
}

void Engine::QuitNow() {
    // Makes a Quit call from one of the hooks below return at once, also when the destructor and
    // not Quit led here.
    _quitRequested = true;
    if (_quitDone) return;
    Notify([](Component& c) { c.NotifyQuit(); });
    // Makes a LoadScene call from a destroy hook only store its request, so it cannot swap the
    // scene during the teardown.
    _inFrame = true;
    DestroyAllIn({_activeScene.get(), _persistentScene.get()});
    _inFrame = false;
    _quitDone = true;
    _frameComponents.clear();
    NoteHierarchyChange();
    _routines.Clear();
}

void Engine::DestroyAllIn(std::initializer_list<Scene*> scenes) {
    // Destroy hooks may create objects; a few rounds catch those, and what a
    // hook keeps creating after that is freed without hooks.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        bool any = false;
        for (Scene* scene : scenes)
            for (GameObject* root : scene->Roots()) {
                root->Destroy();
                any = true;
            }
        if (!any) return;
        RunDestroyStep();
    }
    // A scene emptied by the last round also arrives here, since the loop returns only from a
    // round that finds no roots.
    std::size_t left = 0;
    for (Scene* scene : scenes) left += scene->RootCount();
    if (left == 0) return;
    Log::Warning("Engine: objects were still being created while the scene was torn down; freed without hooks");
}

void Engine::Notify(const std::function<void(Component&)>& call) {
    // Walks its own list and not _frameComponents, because Pause may be called from an Update
    // while that buffer is being walked.
    for (const Ref<Component>& c : LiveComponents())
        if (Component* component = c.Get()) call(*component);
}

std::vector<Ref<Component>> Engine::LiveComponents() const {
    std::vector<Ref<Component>> live;
    std::vector<GameObject*> objects;
    CollectLiveComponents(live, objects);
    return live;
}

void Engine::CollectLiveComponents(std::vector<Ref<Component>>& live, std::vector<GameObject*>& objects) const {
    live.clear();
    objects.clear();
    // Only the active part of each tree is walked (pools keep many inactive
    // objects); what it yields is active in hierarchy, so each component
    // needs only its own flags.
    for (Scene* scene : {_activeScene.get(), _persistentScene.get()})
        for (const auto& root : scene->_roots) root->CollectActiveSubtree(objects);
    for (GameObject* o : objects)
        for (const auto& c : o->_components)
            if (c->_enabled && !c->_destroyRequested) live.emplace_back(c.get());
    // These raw pointers may dangle once objects are freed, so none are kept; clearing leaves the
    // capacity for the next collection.
    objects.clear();
}

void Engine::QueueDestroy(GameObject& object) { _destroyObjects.emplace_back(object); }

void Engine::QueueDestroy(Component& component) { _destroyComponents.emplace_back(component); }

}  // namespace engine
