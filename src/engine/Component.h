// Component: a behaviour attached to a scene object (GameObject).
//
// The game's controllers, windows and widgets derive from it and override
// the hooks they need. A component is created by GameObject::AddComponent,
// owned by its scene object, and freed with it or by Destroy().
//
// Lifecycle, in order (all on the main thread, called by the engine):
//   Awake()                once, when the component first sits on an object
//                          that is active in the hierarchy: at once in
//                          AddComponent, or when the object is activated.
//   OnEnable()             right after Awake, and every time the component
//                          becomes live again. Live = enabled and its object
//                          active in the hierarchy.
//   Start()                once, at the start step of the first frame in
//                          which the component is live, before its first
//                          Update.
//   Update(deltaTime)      every frame while live (after Start).
//   OnApplicationPause()   the app goes to the background (live components).
//   OnApplicationResume()  the app comes back (live components).
//   OnApplicationQuit()    the app quits (live components), before the
//                          objects are destroyed.
//   OnDisable()            every time the component stops being live, and
//                          before OnDestroy when it is still live then.
//   OnDestroy()            once, at the end of the frame in which it, its
//                          object or an ancestor was destroyed (only when it
//                          had awoken).
// A component never receives Update after OnDisable until OnEnable again,
// and nothing after OnDestroy.
//
// Routines: StartRoutine runs a stepwise routine owned by this component
// (RoutineScheduler.h). They stop when the component is destroyed and when
// its object becomes inactive in the hierarchy; disabling the component
// alone leaves them running. Starting one on an object that is inactive in
// the hierarchy is refused (logged, empty handle).
#pragma once

#include <cstddef>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class GameObject;

class Component : public Object {
public:
    ~Component() override;

    [[nodiscard]] GameObject& GetGameObject() const { return *_gameObject; }

    [[nodiscard]] bool Enabled() const { return _enabled; }
    // Switches the component on or off; OnEnable/OnDisable follow at once
    // when its liveness changes.
    void SetEnabled(bool enabled);
    // Enabled, its object active in the hierarchy, and not being destroyed.
    [[nodiscard]] bool IsActiveAndEnabled() const;

    // Destroys this component at the end of the frame (its object stays).
    void Destroy();
    // Destroy() was called on it, its object or an ancestor.
    [[nodiscard]] bool IsDestroyed() const { return _destroyRequested; }

    RoutineHandle StartRoutine(Routine routine);
    // Starts a routine kept elsewhere (borrowed; see Routine.h): it runs from
    // where it stands, or ends at once when it has ended. The caller keeps
    // `shared` alive while it runs. Stopping the handle leaves `shared`
    // suspended where it was.
    RoutineHandle StartSharedRoutine(Routine& shared);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    [[nodiscard]] bool IsRoutineRunning(RoutineHandle handle) const;
    // Routines of this component that are running.
    [[nodiscard]] std::size_t RunningRoutineCount() const;

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update(float deltaTime) { (void)deltaTime; }
    virtual void OnApplicationPause() {}
    virtual void OnApplicationResume() {}
    virtual void OnApplicationQuit() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Engine;

    // Brings the hooks in line with the current state: Awake, OnEnable or
    // OnDisable as needed (and stops routines when the object went inactive).
    void Reconcile();
    // Engine side: runs Start when due; answers whether Update may run.
    // `objectActive`: the engine knows the object is active in hierarchy
    // (nothing was activated, deactivated or moved since it looked), which
    // spares the walk up to the root.
    bool PrepareFrame(bool objectActive = false);
    void RunUpdate(float deltaTime, bool objectActive = false);
    [[nodiscard]] bool IsLive(bool objectActive) const;
    void NotifyPause(bool paused);
    void NotifyQuit();
    // Engine side, at the end of the frame: OnDisable (when live) then
    // OnDestroy (when awoken), once.
    void RunDestroyHooks();

    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _enabledNotified = false;  // OnEnable was the last of the pair called
    bool _started = false;
    bool _destroyRequested = false;
    bool _destroyHooksRun = false;
};

}  // namespace engine
