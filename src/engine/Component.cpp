/*
 * Turns a component's flags into hook calls. Reconcile compares the present state with what the
 * hooks were last told and calls those that are due; the engine drives PrepareFrame and RunUpdate
 * each frame, and RunDestroyHooks once at the end. Flags are set before the matching hook runs, so
 * a hook that re-enters this code does not trigger itself again. Routine calls go to the engine's
 * scheduler with this component as the owner.
 */
#include "engine/Component.h"

#include <exception>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace engine {
namespace {

// Runs one hook; a failure is logged with the object and the hook, and the
// frame goes on.
template <class F>
void CallHook(const Component& c, const char* hook, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Error("Component on '" + c.GetGameObject().Name() + "': " + hook + " failed: " + e.what());
    } catch (...) {
        Log::Error("Component on '" + c.GetGameObject().Name() + "': " + hook + " failed: unknown exception");
    }
}

}  // namespace

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    Reconcile();
}

bool Component::IsActiveAndEnabled() const { return IsLive(false); }

bool Component::IsLive(bool objectActive) const {
    return _enabled && !_destroyRequested && _gameObject != nullptr &&
           (objectActive || _gameObject->ActiveInHierarchy());
}

void Component::Destroy() {
    if (_destroyRequested) return;
    // Takes effect at once although the freeing waits: IsLive is now false, so a pending Update is
    // skipped. _enabledNotified stays set, which is how RunDestroyHooks knows that OnDisable is
    // still owed.
    _destroyRequested = true;
    Engine::Current().NoteHierarchyChange();
    Engine::Current().QueueDestroy(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (_destroyRequested || !_gameObject->ActiveInHierarchy()) {
        Log::Error("Component on '" + _gameObject->Name() +
                   "': a routine cannot start while the object is inactive or destroyed; refused");
        return {};
    }
    return Engine::Current().Routines().Start(*this, std::move(routine));
}

namespace {

// The scheduler takes ownership of this small wrapper routine, while `shared` itself stays with
// whoever keeps it.
Routine RunShared(Routine& shared) { co_await shared; }

}  // namespace

RoutineHandle Component::StartSharedRoutine(Routine& shared) { return StartRoutine(RunShared(shared)); }

void Component::StopRoutine(RoutineHandle handle) {
    if (Engine* e = Engine::TryCurrent()) e->Routines().Stop(handle);
}

void Component::StopAllRoutines() {
    if (Engine* e = Engine::TryCurrent()) e->Routines().StopAll(*this);
}

bool Component::IsRoutineRunning(RoutineHandle handle) const {
    Engine* e = Engine::TryCurrent();
    return e != nullptr && e->Routines().IsRunning(handle);
}

std::size_t Component::RunningRoutineCount() const {
    Engine* e = Engine::TryCurrent();
    return e != nullptr ? e->Routines().CountFor(*this) : 0;
}

void Component::Reconcile() {
    if (_destroyHooksRun) return;
    const bool objectActive = _gameObject->ActiveInHierarchy();
    // Only the object's activity counts here, so a disabled component awakes too. If Awake calls
    // SetEnabled(false), the nested Reconcile finds _awoken set and does nothing, and the fresh
    // liveness check below then skips OnEnable.
    if (!_awoken && objectActive) {
        _awoken = true;
        CallHook(*this, "Awake", [this] { Awake(); });
    }
    // The hook above may have changed anything; look again.
    const bool live = IsActiveAndEnabled();
    if (live && !_enabledNotified) {
        _enabledNotified = true;
        CallHook(*this, "OnEnable", [this] { OnEnable(); });
    } else if (!live && _enabledNotified) {
        _enabledNotified = false;
        CallHook(*this, "OnDisable", [this] { OnDisable(); });
    }
    // Asked again instead of using objectActive, because the hooks above may have deactivated the
    // object.
    if (!_gameObject->ActiveInHierarchy()) StopAllRoutines();
}

bool Component::PrepareFrame(bool objectActive) {
    if (!IsLive(objectActive) || !_enabledNotified) return false;
    if (!_started) {
        // Set before the call, so a Start that throws is logged, not retried, and the component
        // still gets its updates.
        _started = true;
        CallHook(*this, "Start", [this] { Start(); });
    }
    return true;
}

void Component::RunUpdate(float deltaTime, bool objectActive) {
    // Checked again after PrepareFrame, since any Start or Update run in between may have disabled
    // or destroyed this component.
    if (!_started || !IsLive(objectActive) || !_enabledNotified) return;
    CallHook(*this, "Update", [this, deltaTime] { Update(deltaTime); });
}

void Component::NotifyPause(bool paused) {
    if (!IsActiveAndEnabled()) return;
    if (paused)
        CallHook(*this, "OnApplicationPause", [this] { OnApplicationPause(); });
    else
        CallHook(*this, "OnApplicationResume", [this] { OnApplicationResume(); });
}

void Component::NotifyQuit() {
    if (!IsActiveAndEnabled()) return;
    CallHook(*this, "OnApplicationQuit", [this] { OnApplicationQuit(); });
}

void Component::RunDestroyHooks() {
    if (_destroyHooksRun) return;
    _destroyRequested = true;
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    // Tests the flag and not liveness, which is already false because _destroyRequested was set
    // above.
    if (_enabledNotified) {
        _enabledNotified = false;
        CallHook(*this, "OnDisable", [this] { OnDisable(); });
    }
    StopAllRoutines();
    _destroyHooksRun = true;
    if (_awoken) CallHook(*this, "OnDestroy", [this] { OnDestroy(); });
    // OnDestroy may have started a routine on the dying component.
    StopAllRoutines();
}

}  // namespace engine
