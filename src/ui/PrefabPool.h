// PrefabPool: inactive copies of one object template, handed out and taken
// back instead of being built and destroyed each time.
//
// Owned by PrefabPoolManager (one pool per template). Copies are built
// inactive under the pool's root with a local scale of 1; GetFree answers
// the oldest free copy (first in, first out), adding _resizeValue copies
// when none is free (at least one, so a pool made with a resize of 0 still
// answers). _maxPoolSize is recorded and not enforced. Release puts a copy
// back in the free queue; a copy that is already free is not queued twice
// (logged). RemoveAll destroys every copy the pool made. Copies destroyed by
// someone else are skipped. Main thread.
#pragma once

#include <deque>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "ui/ObjectTemplate.h"
#include "ui/TemplateBuilder.h"

namespace ui {

class PrefabPool {
public:
    // A missing template throws std::invalid_argument "New pool prefab NULL!".
    PrefabPool(TemplatePtr prefab, int resize, int maxSize, engine::Ref<engine::GameObject> root,
               const TemplateBuilder* builder = nullptr);
    virtual ~PrefabPool() = default;
    PrefabPool(const PrefabPool&) = delete;
    PrefabPool& operator=(const PrefabPool&) = delete;

    [[nodiscard]] virtual const TemplatePtr& Prefab() const { return _prefab; }
    // The oldest free copy (inactive); grows the pool when none is free.
    virtual engine::GameObject* GetFree();
    virtual engine::GameObject* CreateInstance();
    virtual void Release(engine::GameObject& obj);
    // Adds `size` copies; answers true.
    virtual bool ResizePool(int size);
    virtual void RemoveAll();

    // Adds copies until at least `size` are free.
    void CheckInstanceCount(int size);

    [[nodiscard]] std::size_t FreeCount() const { return _instsFree.size(); }
    [[nodiscard]] std::size_t TotalCount() const { return _instsAll.size(); }
    [[nodiscard]] int MaxPoolSize() const { return _maxPoolSize; }

private:
    void DropGoneFreeCopies();

    engine::Ref<engine::GameObject> _root;
    TemplatePtr _prefab;
    std::deque<engine::Ref<engine::GameObject>> _instsFree;
    std::deque<engine::Ref<engine::GameObject>> _instsAll;
    int _resizeValue = 0;
    int _maxPoolSize = 0;
    TemplateBuilder _plainBuilder;
    const TemplateBuilder* _builder = nullptr;
};

}  // namespace ui
