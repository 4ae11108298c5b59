// PrefabPoolManager: the pools of short-lived objects, one per template.
//
// Single instance (a scene object). The effect controller takes effect
// copies from here (GetFree) and DestroyEffect gives them back
// (RemoveInstance). A copy handed out is recorded with its template, so it
// can be returned to the right pool; returning a copy the manager did not
// hand out is logged and refused (false), as is returning a copy twice.
// Pools are keyed by the template record itself (the shared pointer's
// object). Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/GameObject.h"
#include "core/Singleton.h"
#include "ui/ObjectTemplate.h"
#include "ui/PrefabPool.h"
#include "ui/TemplateBuilder.h"

namespace ui {

class PrefabPoolManager : public core::Singleton<PrefabPoolManager> {
public:
    static constexpr int poolResize = 5;
    static constexpr int maxPoolSize = 1000;

    // A missing template throws std::invalid_argument
    // "Pool registration error: prefab is Null!". An existing pool is
    // answered unchanged; a new one is made under `parent` (this object
    // when null).
    PrefabPool& CreatePool(const TemplatePtr& prefab, int resize, int maxSize, engine::GameObject* parent);
    // The same error; an existing pool is topped up to `resize` free copies.
    PrefabPool& CreateStartPool(const TemplatePtr& prefab, int resize, int maxSize);
    [[nodiscard]] PrefabPool* GetPool(const TemplatePtr& prefab) const;
    // Adds `resize` copies to an existing pool; nothing without one.
    void ResizePoolRow(const TemplatePtr& prefab, int resize);

    // A free copy (inactive; the caller activates it), from the template's
    // pool, made with 5 copies on first use.
    engine::GameObject* GetFree(const TemplatePtr& prefab);
    // The same, moved under `parent` keeping its world position.
    engine::GameObject* GetFree(const TemplatePtr& prefab, engine::GameObject& parent);
    // The component T of a free copy (null when the copy has none).
    template <class T>
    T* GetFree(const TemplatePtr& prefab) {
        engine::GameObject* copy = GetFree(prefab);
        return copy == nullptr ? nullptr : copy->GetComponent<T>();
    }
    template <class T>
    T* GetFree(const TemplatePtr& prefab, engine::GameObject& parent) {
        engine::GameObject* copy = GetFree(prefab, parent);
        return copy == nullptr ? nullptr : copy->GetComponent<T>();
    }

    // Back to its pool: released, deactivated and moved under `parent`
    // (this object when null) keeping its local placement. True when done.
    bool RemoveInstance(engine::GameObject& instance, engine::GameObject* parent = nullptr);
    bool RemoveInstance(engine::Component& instance, engine::GameObject* parent = nullptr) {
        return RemoveInstance(instance.GetGameObject(), parent);
    }

    void ClearPool(const TemplatePtr& prefab);
    // Destroys every copy and forgets every pool and record.
    void ClearAll();

    // Registers behaviours for the copies the pools build.
    [[nodiscard]] TemplateBuilder& Builder() { return _builder; }

private:
    static void RequireTemplate(const TemplatePtr& prefab);
    engine::GameObject* Record(engine::GameObject* copy, const TemplatePtr& prefab);

    std::map<const ObjectTemplate*, std::unique_ptr<PrefabPool>> _pools;
    std::map<std::uint64_t, TemplatePtr> _instPrefMap;   // copy's instance id -> template
    TemplateBuilder _builder;
};

}  // namespace ui
