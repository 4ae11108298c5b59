/*
 * Finds or makes the pool for a template, and remembers by instance id which template each
 * handed-out copy came from. GetFree goes through CreatePool, so the first request makes the pool,
 * and then records the copy. RemoveInstance follows that record back from id to template to pool.
 * All pools share this object's builder, so a behaviour registered later still reaches copies
 * built afterwards.
 */
#include "ui/PrefabPoolManager.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/RectTransform.h"

namespace ui {

void PrefabPoolManager::RequireTemplate(const TemplatePtr& prefab) {
    if (!prefab) throw std::invalid_argument("Pool registration error: prefab is Null!");
}

PrefabPool& PrefabPoolManager::CreatePool(const TemplatePtr& prefab, int resize, int maxSize, engine::GameObject* parent) {
    RequireTemplate(prefab);
    if (PrefabPool* existing = GetPool(prefab)) return *existing;
    engine::GameObject& root = parent != nullptr ? *parent : GetGameObject();
    auto pool = std::make_unique<PrefabPool>(prefab, resize, maxSize, &root, &_builder);
    PrefabPool& made = *pool;
    // The key is a bare address, but the pool holds the shared record, so no other template can
    // take that address while the entry exists.
    _pools[prefab.get()] = std::move(pool);
    return made;
}

PrefabPool& PrefabPoolManager::CreateStartPool(const TemplatePtr& prefab, int resize, int maxSize) {
    RequireTemplate(prefab);
    if (PrefabPool* existing = GetPool(prefab)) {
        existing->CheckInstanceCount(resize);
        return *existing;
    }
    return CreatePool(prefab, resize, maxSize, nullptr);
}

PrefabPool* PrefabPoolManager::GetPool(const TemplatePtr& prefab) const {
    auto it = _pools.find(prefab.get());
    return it == _pools.end() ? nullptr : it->second.get();
}

void PrefabPoolManager::ResizePoolRow(const TemplatePtr& prefab, int resize) {
    if (PrefabPool* pool = GetPool(prefab)) pool->ResizePool(resize);
}

engine::GameObject* PrefabPoolManager::Record(engine::GameObject* copy, const TemplatePtr& prefab) {
    // The record outlives the copy's return, so on a later handout emplace finds the id and
    // changes nothing.
    if (copy != nullptr) _instPrefMap.emplace(copy->InstanceId(), prefab);
    return copy;
}

engine::GameObject* PrefabPoolManager::GetFree(const TemplatePtr& prefab) {
    engine::GameObject* copy = Record(CreatePool(prefab, poolResize, maxPoolSize, nullptr).GetFree(), prefab);
    if (copy != nullptr && copy->Parent() == nullptr) copy->SetParent(&GetGameObject());
    return copy;
}

engine::GameObject* PrefabPoolManager::GetFree(const TemplatePtr& prefab, engine::GameObject& parent) {
    engine::GameObject* copy = Record(CreatePool(prefab, poolResize, maxPoolSize, nullptr).GetFree(), prefab);
    if (copy != nullptr) engine::RectTransform::SetParentKeepWorld(*copy, &parent);
    return copy;
}

bool PrefabPoolManager::RemoveInstance(engine::GameObject& instance, engine::GameObject* parent) {
    auto recorded = _instPrefMap.find(instance.InstanceId());
    // Either step can fail: the id was never recorded, or its pool is gone. After ClearAll both
    // maps are empty, so older copies are refused.
    PrefabPool* pool = recorded == _instPrefMap.end() ? nullptr : GetPool(recorded->second);
    if (pool == nullptr) {
        engine::Log::Error("PrefabPoolManager: '" + instance.Name() + "' was not handed out by a pool; not taken back");
        return false;
    }
    pool->Release(instance);
    instance.SetActive(false);
    instance.SetParent(parent != nullptr ? parent : &GetGameObject());
    return true;
}

void PrefabPoolManager::ClearPool(const TemplatePtr& prefab) {
    // The pool stays registered and refills on the next request.
    if (PrefabPool* pool = GetPool(prefab)) pool->RemoveAll();
}

void PrefabPoolManager::ClearAll() {
    // Dropping a pool does not call RemoveAll, so the copies must be destroyed before the map is
    // cleared.
    for (auto& [key, pool] : _pools) pool->RemoveAll();
    _pools.clear();
    _instPrefMap.clear();
}

}  // namespace ui
