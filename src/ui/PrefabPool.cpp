/*
 * Keeps two queues: copies ready to hand out, and the copies built since the last RemoveAll. A new
 * copy enters both; handing it out takes it from the free queue only, so the pool can still
 * destroy it while it is in use. Growth runs through ResizePool and CreateInstance.
 */
#include "ui/PrefabPool.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/RectTransform.h"

namespace ui {

PrefabPool::PrefabPool(TemplatePtr prefab, int resize, int maxSize, engine::Ref<engine::GameObject> root,
                       const TemplateBuilder* builder)
    : _root(std::move(root)), _prefab(std::move(prefab)), _resizeValue(std::max(0, resize)), _maxPoolSize(maxSize),
      _builder(builder != nullptr ? builder : &_plainBuilder) {
    if (!_prefab) throw std::invalid_argument("New pool prefab NULL!");
    ResizePool(_resizeValue);
}

engine::GameObject* PrefabPool::CreateInstance() {
    engine::GameObject& copy = _builder->Instantiate(*_prefab, _root.Get(), false);
    copy.SetActive(false);
    if (auto* rect = engine::RectTransform::Of(copy)) rect->localScale = {1.0f, 1.0f, 1.0f};
    _instsFree.emplace_back(&copy);
    _instsAll.emplace_back(&copy);
    return &copy;
}

bool PrefabPool::ResizePool(int size) {
    for (int i = 0; i < size; ++i) CreateInstance();
    return true;
}

void PrefabPool::DropGoneFreeCopies() {
    std::erase_if(_instsFree, [](const engine::Ref<engine::GameObject>& copy) { return !copy || copy->IsDestroyed(); });
}

void PrefabPool::CheckInstanceCount(int size) {
    DropGoneFreeCopies();
    // With 3 free and 5 wanted, 2 are built; with 8 free the difference is -3 and nothing happens.
    const int missing = size - static_cast<int>(_instsFree.size());
    if (missing > 0) ResizePool(missing);
}

engine::GameObject* PrefabPool::GetFree() {
    DropGoneFreeCopies();
    // Building at least one copy keeps front() below from reading an empty queue.
    if (_instsFree.empty()) ResizePool(std::max(1, _resizeValue));
    engine::GameObject* copy = _instsFree.front().Get();
    _instsFree.pop_front();
    return copy;
}

void PrefabPool::Release(engine::GameObject& obj) {
    const engine::Ref<engine::GameObject> ref(&obj);
    if (std::find(_instsFree.begin(), _instsFree.end(), ref) != _instsFree.end()) {
        engine::Log::Error("PrefabPool '" + _prefab->file + "': '" + obj.Name() + "' returned twice; kept once");
        return;
    }
    _instsFree.push_back(ref);
}

void PrefabPool::RemoveAll() {
    // This reaches copies still handed out too. The pool stays usable: the next GetFree finds no
    // free copy and builds new ones.
    for (const auto& copy : _instsAll)
        if (engine::GameObject* object = copy.Get()) object->Destroy();
    _instsAll.clear();
    _instsFree.clear();
}

}  // namespace ui
