// Singleton<T>: the single-instance pattern of the game's controllers.
//
// A controller derives from Singleton<Controller> (itself a Component) and
// is reached everywhere through Controller::Instance(). The first lookup
// takes a Controller already present in the loaded scenes (active or not),
// or else creates a scene object named "<TypeName> (Singleton)" (TypeName.h)
// with a Controller on it, kept across scene loads. Later lookups answer the
// same instance.
//
// Shutting down: once the instance is destroyed (Destroy() called on it or
// its object, or freed), or once the engine quits, every later lookup logs
// the warning "[Singleton] Instance '<TypeName>' already destroyed.
// Returning null." and answers null, for the rest of the run, even if a new
// Controller object appears. Destroying a Controller that is not the
// instance changes nothing.
//
// Threads: lookups are serialised by a lock per type, so concurrent first
// lookups create one instance. Creating it touches the scene, which is main
// thread work: a first lookup off the main thread must not overlap a frame.
// Using the instance is main-thread work, like any component.
//
// Tests: destroying the Engine frees the instances and marks their types as
// shut down; SingletonRegistry::ResetForTests() clears that for the next
// test.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "core/SingletonRegistry.h"
#include "core/TypeName.h"

namespace core {

template <class T>
class Singleton : public engine::Component {
public:
    // The instance, created on demand; null while shutting down.
    static T* Instance();
    // The instance if one exists (adopting one found in the scenes), never
    // creating one: for callers that only use it when someone else made it.
    static T* Existing();

    // The name the instance's object is named after.
    static std::string SingletonName() { return TypeName<T>(); }

    // Tests only (through SingletonRegistry::ResetForTests): forget the
    // instance and clear the shutting-down flag.
    static void ResetForTests() {
        std::lock_guard lock(m_Lock);
        m_Instance = nullptr;
        m_InstanceId = 0;
        m_ShuttingDown = false;
    }

protected:
    Singleton() { Register(); }
    ~Singleton() override {
        std::lock_guard lock(m_Lock);
        if (m_InstanceId == InstanceId()) {
            m_Instance = nullptr;
            m_InstanceId = 0;
            m_ShuttingDown = true;
        }
    }

private:
    static void Register() {
        static const bool registered = (SingletonRegistry::Register(&Singleton::ResetForTests), true);
        (void)registered;
    }
    static T* ShutDown() {
        m_ShuttingDown = true;
        engine::Log::Warning("[Singleton] Instance '" + SingletonName() + "' already destroyed. Returning null.");
        return nullptr;
    }
    static T* Adopt(T* instance) {
        m_Instance = instance;
        m_InstanceId = instance != nullptr ? instance->InstanceId() : 0;
        return instance;
    }

    static inline std::atomic<bool> m_ShuttingDown{false};
    // Recursive: the new instance's Awake may look itself up.
    static inline std::recursive_mutex m_Lock;
    static inline T* m_Instance = nullptr;
    static inline std::uint64_t m_InstanceId = 0;
};

template <class T>
T* Singleton<T>::Instance() {
    Register();
    if (m_ShuttingDown) return ShutDown();
    std::lock_guard lock(m_Lock);
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (engine == nullptr) {
        engine::Log::Error("[Singleton] Instance '" + SingletonName() + "': no engine is running; returning null.");
        return nullptr;
    }
    if (engine->IsQuitting()) return ShutDown();
    if (m_Instance != nullptr) {
        if (m_Instance->IsDestroyed()) return ShutDown();
        return m_Instance;
    }
    if (T* existing = engine->FindObjectOfType<T>(true)) return Adopt(existing);
    engine::GameObject& object = engine::GameObject::Create(SingletonName() + " (Singleton)");
    object.DontDestroyOnLoad();
    T& created = object.AddComponent<T>();
    // Awake may have looked the instance up already; that found `created`.
    return Adopt(&created);
}

template <class T>
T* Singleton<T>::Existing() {
    if (m_ShuttingDown) return nullptr;
    std::lock_guard lock(m_Lock);
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (engine == nullptr || engine->IsQuitting()) return nullptr;
    if (m_Instance != nullptr) return m_Instance->IsDestroyed() ? nullptr : m_Instance;
    return Adopt(engine->FindObjectOfType<T>(true));
}

}  // namespace core
