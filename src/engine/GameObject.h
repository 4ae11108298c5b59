// GameObject: a scene object: a name, an active flag, a place in the tree of
// its scene, and components.
//
// A parent owns its children and its components; a scene owns its root
// objects. Everyone else holds Ref<GameObject> or a plain reference for the
// duration of a call. Objects are created with GameObject::Create (into the
// engine's active scene, or under a parent) and destroyed with Destroy(),
// which takes effect at the end of the frame: the subtree gets OnDisable and
// OnDestroy, then is freed.
//
// Active flags: ActiveSelf() is the object's own flag; ActiveInHierarchy()
// is true when it and all its ancestors are active. Changing either one
// (SetActive, SetParent) calls OnEnable/OnDisable on the affected components
// at once, parent first, components in the order they were added.
//
// Tree changes are safe at any time on the main thread: the engine walks
// copies of the tree when it calls hooks. What is refused (an error in the
// log, nothing changed): making an object its own ancestor, moving an object
// that is being destroyed or under one, and keeping a non-root object across
// scene loads.
//
// Lookups: GetComponent<T> on this object; GetComponentInChildren<T> /
// GetComponentsInChildren<T> in this subtree (this object first);
// GetComponentInParent<T> on this object or its ancestors;
// FindChild(name or "a/b/c" path) below this object, inactive ones included.
// Engine::Find / Engine::FindObjectOfType search the loaded scenes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {

class Scene;

class GameObject final : public Object {
public:
    // Creates an active object at the root of the engine's active scene.
    static GameObject& Create(std::string name);
    // Creates an active object as the last child of `parent` (at the root of
    // the active scene when the parent is being destroyed, logged).
    static GameObject& Create(std::string name, GameObject& parent);

    ~GameObject() override;

    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    [[nodiscard]] bool ActiveSelf() const { return _activeSelf; }
    [[nodiscard]] bool ActiveInHierarchy() const;
    void SetActive(bool active);

    [[nodiscard]] GameObject* Parent() const { return _parent; }
    [[nodiscard]] std::size_t ChildCount() const { return _children.size(); }
    // The child at `index` (0 = first); index < ChildCount() is required.
    [[nodiscard]] GameObject& Child(std::size_t index) const { return *_children.at(index); }
    // The scene this object's tree belongs to.
    [[nodiscard]] Scene& GetScene() const;
    // Names from the root down, joined by '/'.
    [[nodiscard]] std::string Path() const;

    // Moves this object (with its subtree) to the end of `parent`'s
    // children, or to the root of its current scene with nullptr. Answers
    // false when refused (see the header comment).
    bool SetParent(GameObject* parent);
    // Finds a descendant by name (direct children first, then deeper, in
    // order) or by a path of names "a/b/c" from this object; null when none.
    [[nodiscard]] GameObject* FindChild(std::string_view nameOrPath) const;

    // Keeps this root object and its subtree alive when the active scene is
    // replaced (it moves to the engine's persistent scene). Refused with a
    // warning for an object that is not a root.
    void DontDestroyOnLoad();

    // Destroys this object and its subtree at the end of the frame.
    void Destroy();
    // Destroy() was called on it or an ancestor.
    [[nodiscard]] bool IsDestroyed() const;

    // Adds a T (constructed from args), runs its Awake/OnEnable as due and
    // answers it. T must derive from Component.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }

    // The first component of type T (or derived from it), or null.
    template <class T>
    [[nodiscard]] T* GetComponent() const {
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroyed()) return t;
        return nullptr;
    }

    // The first T in this subtree, this object first, depth first. Inactive
    // objects are skipped unless includeInactive.
    template <class T>
    [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (T* own = GetComponent<T>()) return own;
        for (const auto& child : _children)
            if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
        return nullptr;
    }

    // The first T on this object or the nearest ancestor that has one.
    template <class T>
    [[nodiscard]] T* GetComponentInParent() const {
        for (const GameObject* o = this; o != nullptr; o = o->_parent)
            if (T* found = o->GetComponent<T>()) return found;
        return nullptr;
    }

    // Every T in this subtree, in depth-first order.
    template <class T>
    [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectComponents(found, includeInactive);
        return found;
    }

    // The components, in the order they were added.
    [[nodiscard]] std::vector<Component*> Components() const;

private:
    friend class Scene;
    friend class Engine;
    friend class Component;

    explicit GameObject(std::string name);
    void Attach(std::unique_ptr<Component> component);

    template <class T>
    void CollectComponents(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        CollectComponentsBelow(found, includeInactive);
    }
    // The walk under an object already known to be active (or when inactive
    // ones count): each child's own flag decides, not a walk up per object.
    template <class T>
    void CollectComponentsBelow(std::vector<T*>& found, bool includeInactive) const {
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroyed()) found.push_back(t);
        for (const auto& child : _children)
            if (includeInactive || child->_activeSelf) child->CollectComponentsBelow(found, includeInactive);
    }

    // The subtree in depth-first order (this object first).
    void CollectSubtree(std::vector<GameObject*>& out);
    // The same, leaving out every inactive object and everything under it:
    // called on an active root, it yields the objects active in hierarchy.
    void CollectActiveSubtree(std::vector<GameObject*>& out);
    // Every component of the subtree, depth first; Reconcile each.
    void ReconcileSubtree();
    [[nodiscard]] GameObject& Root();
    [[nodiscard]] bool IsAncestorOf(const GameObject& other) const;
    // Takes this object out of its owner's list; the caller holds it.
    std::unique_ptr<GameObject> DetachFromOwner();
    // Frees one component (end of frame).
    void RemoveComponent(Component& component);

    std::string _name;
    bool _activeSelf = true;
    bool _destroyRequested = false;
    GameObject* _parent = nullptr;
    Scene* _scene = nullptr;  // set on roots only
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
};

}  // namespace engine
