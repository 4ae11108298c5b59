// Engine: the frame loop, the scenes and the engine's per-run services.
//
// One Engine exists at a time (the app's, or a test's); it is reachable as
// Engine::Current() while it lives. Creating a second one while the first
// lives throws std::logic_error. Headless: nothing here draws; a renderer
// attaches as a front end that calls Step() and feeds Input.
//
// One frame, Step():
//   1. time      advance the frame clock: DeltaTime, Time, FrameCount; the
//                wall clock follows (Clock.h)
//   2. dispatch  run the work posted from other threads (MainThreadDispatcher)
//   3. input     latch this frame's input (Input: the back key)
//   4. start     Start() on live components that have not started
//   5. update    Update(deltaTime) on live, started components
//   6. routines  resume routines whose wait has ended
//   7. end       resume routines waiting for the end of the frame
//   8. destroy   run the deferred destroys (OnDisable, OnDestroy, free),
//                then a pending scene load, then a pending quit
// Steps 4 and 5 walk the active scene's tree, then the persistent scene's,
// depth first, components in the order they were added; they walk a copy, so
// objects created during a step get their first Start in the next frame.
//
// Budget: a frame in which nothing is created, destroyed or posted
// allocates no memory (the walk reuses its buffers).
//
// Pause/Resume notify live components at once (OnApplicationPause /
// OnApplicationResume). The engine does not stop by itself while paused; the
// front end stops calling Step. Quit notifies (OnApplicationQuit) and then
// destroys every object; called during a frame it waits for step 8.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FrameClock.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Ref.h"
#include "engine/RoutineScheduler.h"
#include "engine/Scene.h"

namespace engine {

class Engine {
public:
    // The name of the persistent scene.
    static constexpr std::string_view kPersistentSceneName = "DontDestroyOnLoad";

    // Starts with an empty active scene named `firstScene` and a steady
    // (real-time) frame clock.
    explicit Engine(std::string firstScene = "Main");
    // Quits (when not done yet) and frees everything.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The living engine; throws std::logic_error when there is none.
    static Engine& Current();
    // The living engine, or null.
    static Engine* TryCurrent();

    // Runs one frame with the delta of the frame clock.
    void Step();
    // Runs one frame of `deltaSeconds` (a negative or non-finite delta is
    // logged and taken as 0).
    void Step(double deltaSeconds);
    // Runs `frames` frames of `deltaSeconds` each.
    void RunFrames(int frames, double deltaSeconds);
    // Runs frames of `deltaSeconds` until `seconds` of game time have passed.
    void RunFor(double seconds, double deltaSeconds);
    // Real-time loop for the app: steps until `stop` answers true (or the
    // engine has quit), keeping to the target frame rate.
    void RunUntil(const std::function<bool()>& stop);

    // Seconds of the current frame (0 before the first frame).
    [[nodiscard]] float DeltaTime() const { return static_cast<float>(_deltaSeconds); }
    [[nodiscard]] double DeltaTimeExact() const { return _deltaSeconds; }
    // Game time in seconds at the start of the current frame.
    [[nodiscard]] double Time() const { return static_cast<double>(_timeNs) / 1e9; }
    // Game time in whole nanoseconds (no summing drift).
    [[nodiscard]] std::int64_t TimeNanoseconds() const { return _timeNs; }
    // Frames run so far; the first frame is 1.
    [[nodiscard]] std::uint64_t FrameCount() const { return _frameCount; }
    // Frames per second the real-time loop aims for (default 60; 0 or less:
    // as fast as possible).
    void SetTargetFrameRate(int framesPerSecond) { _targetFrameRate = framesPerSecond; }
    [[nodiscard]] int TargetFrameRate() const { return _targetFrameRate; }
    // Replaces the frame clock (for instance a FixedFrameClock in tests).
    void SetFrameClock(std::unique_ptr<FrameClock> clock);

    [[nodiscard]] Scene& ActiveScene() const { return *_activeScene; }
    [[nodiscard]] Scene& PersistentScene() const { return *_persistentScene; }
    // Replaces the active scene by an empty one named `name` at the end of
    // the frame (at once outside a frame): its objects are destroyed, the
    // persistent ones stay; then `populate` builds the new scene.
    void LoadScene(std::string name, std::function<void(Scene&)> populate = {});

    // The first active object with this name (or this "root/child" path from
    // a root), active scene first; null when none.
    [[nodiscard]] GameObject* Find(std::string_view nameOrPath) const;
    // The first T on an object of the loaded scenes; inactive objects only
    // when includeInactive. Objects being destroyed are not found.
    template <class T>
    [[nodiscard]] T* FindObjectOfType(bool includeInactive = false) const {
        for (Scene* scene : {_activeScene.get(), _persistentScene.get()})
            for (GameObject* root : scene->Roots())
                if (root != nullptr && !root->IsDestroyed())
                    if (T* found = root->GetComponentInChildren<T>(includeInactive)) return found;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> all;
        for (Scene* scene : {_activeScene.get(), _persistentScene.get()})
            for (GameObject* root : scene->Roots())
                if (root != nullptr && !root->IsDestroyed())
                    for (T* t : root->GetComponentsInChildren<T>(includeInactive)) all.push_back(t);
        return all;
    }

    // The app goes to the background / comes back; ignored when unchanged.
    void Pause();
    void Resume();
    [[nodiscard]] bool IsPaused() const { return _paused; }
    // The app quits: OnApplicationQuit, then every object is destroyed.
    void Quit();
    // Quit() was called (its hooks may still be running).
    [[nodiscard]] bool IsQuitting() const { return _quitRequested; }
    // A frame is being run (between steps 1 and 8).
    [[nodiscard]] bool InFrame() const { return _inFrame; }

    [[nodiscard]] RoutineScheduler& Routines() { return _routines; }
    // Called by every change of what a frame updates (an object created,
    // moved, activated, deactivated or destroyed; a component added,
    // enabled, disabled or destroyed; a scene swapped): the next update pass
    // collects its components afresh and checks each component's object
    // again. While nothing changes, frames reuse the last collection.
    void NoteHierarchyChange() { ++_hierarchyVersion; }
    [[nodiscard]] Input& GetInput() { return _input; }

private:
    friend class GameObject;
    friend class Component;

    void AdvanceTime(double deltaSeconds);
    void RunStartAndUpdate();
    void RunDestroyStep();
    void DestroyNow(GameObject& object);
    void DestroyNow(Component& component);
    void ApplySceneLoad();
    void QuitNow();
    void DestroyAllIn(std::initializer_list<Scene*> scenes);
    void Notify(const std::function<void(Component&)>& call);
    // Live components of both scenes, depth first (a copy, as handles).
    std::vector<Ref<Component>> LiveComponents() const;
    void CollectLiveComponents(std::vector<Ref<Component>>& live, std::vector<GameObject*>& objects) const;
    // Queued by GameObject::Destroy / Component::Destroy.
    void QueueDestroy(GameObject& object);
    void QueueDestroy(Component& component);

    struct PendingLoad {
        std::string name;
        std::function<void(Scene&)> populate;
    };

    std::unique_ptr<Scene> _activeScene;
    std::unique_ptr<Scene> _persistentScene;
    std::unique_ptr<FrameClock> _frameClock;
    RoutineScheduler _routines;
    std::uint64_t _hierarchyVersion = 1;
    std::uint64_t _frameComponentsVersion = 0;  // what _frameComponents was collected at
    Input _input;
    std::vector<Ref<GameObject>> _destroyObjects;
    std::vector<Ref<Component>> _destroyComponents;
    std::unique_ptr<PendingLoad> _pendingLoad;
    std::vector<Ref<Component>> _frameComponents;  // reused by every frame
    std::vector<GameObject*> _frameObjects;
    double _deltaSeconds = 0.0;
    std::int64_t _timeNs = 0;
    double _carryNs = 0.0;  // rounding remainder of the frame deltas
    std::uint64_t _frameCount = 0;
    int _targetFrameRate = 60;
    bool _paused = false;
    bool _quitRequested = false;
    bool _quitDone = false;
    bool _inFrame = false;
};

}  // namespace engine
