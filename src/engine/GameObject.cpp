/*
 * Keeps the ownership tree of scene objects and tells the engine when its shape changes. An object
 * is owned by one list at a time, a scene's roots or its parent's children, and moves between
 * lists as a unique_ptr obtained from DetachFromOwner. Changes of active flag or parent end in
 * ReconcileSubtree, which lets the components of the subtree settle their own state. Destroy only
 * marks and queues; the objects stay in the tree until the engine frees them.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <deque>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {

GameObject& GameObject::Create(std::string name) {
    // The constructor is private, which rules out std::make_unique. The reference below is taken
    // before the move, because the pointer is empty afterwards.
    std::unique_ptr<GameObject> created(new GameObject(std::move(name)));
    GameObject& object = *created;
    Engine::Current().ActiveScene().AddRoot(std::move(created));
    return object;
}

GameObject& GameObject::Create(std::string name, GameObject& parent) {
    if (parent.IsDestroyed()) {
        Log::Error("GameObject: cannot create '" + name + "' under '" + parent.Name() +
                   "', which is being destroyed; created at the root instead");
        return Create(std::move(name));
    }
    std::unique_ptr<GameObject> created(new GameObject(std::move(name)));
    GameObject& object = *created;
    object._parent = &parent;
    parent._children.push_back(std::move(created));
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    return object;
}

GameObject::GameObject(std::string name) : _name(std::move(name)) {}

GameObject::~GameObject() {
    // Components first, then children: no hooks run here (the destroy step
    // ran them); the order only matters for destructors.
    _components.clear();
    _children.clear();
}

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o != nullptr; o = o->_parent)
        if (!o->_activeSelf) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    ReconcileSubtree();
}

Scene& GameObject::GetScene() const {
    const GameObject* root = this;
    while (root->_parent != nullptr) root = root->_parent;
    return *root->_scene;
}

std::string GameObject::Path() const {
    std::string path = _name;
    for (const GameObject* o = _parent; o != nullptr; o = o->_parent) path = o->_name + "/" + path;
    return path;
}

bool GameObject::SetParent(GameObject* parent) {
    // Already in place: this succeeds without moving the object to the end of its siblings and
    // without running hooks.
    if (parent == _parent && (parent != nullptr || _scene != nullptr)) return true;
    if (IsDestroyed() || (parent != nullptr && parent->IsDestroyed())) {
        Log::Error("GameObject: cannot move '" + _name + "': it or its new parent is being destroyed");
        return false;
    }
    // Without this check the subtree would end up owning itself, cut off from every scene, and the
    // walks up to the root would never end.
    if (parent != nullptr && (parent == this || IsAncestorOf(*parent))) {
        Log::Error("GameObject: cannot move '" + _name + "' under '" + parent->Name() +
                   "': an object cannot be its own ancestor");
        return false;
    }
    // Looked up before detaching, because DetachFromOwner clears _parent and the walk to the root
    // would then stop at this object.
    Scene& scene = GetScene();
    std::unique_ptr<GameObject> self = DetachFromOwner();
    if (parent != nullptr) {
        self->_parent = parent;
        parent->_children.push_back(std::move(self));
    } else {
        scene.AddRoot(std::move(self));
    }
    // Runs once the object has its new owner, so hooks see the new ancestors and their active
    // flags.
    ReconcileSubtree();
    return true;
}

GameObject* GameObject::FindChild(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    // Any slash selects the path walk, so a child whose own name contains one cannot be found
    // here. Each step takes the first child with the matching name and does not go back: with two
    // children called "a", "a/b" is looked for under the first only.
    if (const auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
        const GameObject* at = this;
        while (at != nullptr && !nameOrPath.empty()) {
            const auto cut = nameOrPath.find('/');
            const std::string_view part = nameOrPath.substr(0, cut);
            // For "a/b" the first round takes "a" and leaves "b"; the second finds no slash, takes
            // "b" and leaves nothing, which ends the loop. A trailing slash therefore makes no
            // difference.
            nameOrPath = cut == std::string_view::npos ? std::string_view{} : nameOrPath.substr(cut + 1);
            const GameObject* next = nullptr;
            for (const auto& child : at->_children)
                if (child->_name == part) {
                    next = child.get();
                    break;
                }
            at = next;
        }
        return const_cast<GameObject*>(at);
    }
    // Breadth first: nearer objects win.
    std::deque<const GameObject*> queue{this};
    while (!queue.empty()) {
        const GameObject* at = queue.front();
        queue.pop_front();
        for (const auto& child : at->_children) {
            if (child->_name == nameOrPath) return child.get();
            queue.push_back(child.get());
        }
    }
    return nullptr;
}

void GameObject::DontDestroyOnLoad() {
    if (_parent != nullptr) {
        Log::Warning("GameObject: DontDestroyOnLoad works on root objects only; '" + Path() + "' is not one");
        return;
    }
    if (IsDestroyed()) return;
    Engine& engine = Engine::Current();
    if (_scene == &engine.PersistentScene()) return;
    std::unique_ptr<GameObject> self = DetachFromOwner();
    engine.PersistentScene().AddRoot(std::move(self));
}

void GameObject::Destroy() {
    if (_destroyRequested) return;
    // Only the top object is flagged; its descendants count as destroyed because IsDestroyed looks
    // upwards. Components carry their own flag, so each one in the subtree has to be marked here.
    _destroyRequested = true;
    std::vector<GameObject*> subtree;
    CollectSubtree(subtree);
    for (GameObject* o : subtree)
        for (const auto& c : o->_components) c->_destroyRequested = true;
    Engine::Current().NoteHierarchyChange();
    Engine::Current().QueueDestroy(*this);
}

bool GameObject::IsDestroyed() const {
    for (const GameObject* o = this; o != nullptr; o = o->_parent)
        if (o->_destroyRequested) return true;
    return false;
}

std::vector<Component*> GameObject::Components() const {
    std::vector<Component*> all;
    all.reserve(_components.size());
    for (const auto& c : _components) all.push_back(c.get());
    return all;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component& added = *component;
    added._gameObject = this;
    // A component added to an object awaiting destruction has missed the marking done by Destroy,
    // so it gets the flag here.
    if (IsDestroyed()) added._destroyRequested = true;
    _components.push_back(std::move(component));
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    // Comes last, when the component is already in the list and knows its object, because its
    // hooks may look at either.
    added.Reconcile();
}

void GameObject::CollectSubtree(std::vector<GameObject*>& out) {
    out.push_back(this);
    for (const auto& child : _children) child->CollectSubtree(out);
}

void GameObject::CollectActiveSubtree(std::vector<GameObject*>& out) {
    if (!_activeSelf) return;
    out.push_back(this);
    for (const auto& child : _children) child->CollectActiveSubtree(out);
}

void GameObject::ReconcileSubtree() {
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    std::vector<GameObject*> subtree;
    CollectSubtree(subtree);
    // Ref answers null for a component that a hook has freed in the meantime, so the loop below
    // skips it; raw pointers would dangle.
    std::vector<Ref<Component>> components;
    for (GameObject* o : subtree)
        for (const auto& c : o->_components) components.emplace_back(c.get());
    // Hooks may change the tree; each component is looked at afresh.
    for (const Ref<Component>& c : components)
        if (Component* live = c.Get()) live->Reconcile();
}

GameObject& GameObject::Root() {
    GameObject* root = this;
    while (root->_parent != nullptr) root = root->_parent;
    return *root;
}

bool GameObject::IsAncestorOf(const GameObject& other) const {
    for (const GameObject* o = other._parent; o != nullptr; o = o->_parent)
        if (o == this) return true;
    return false;
}

std::unique_ptr<GameObject> GameObject::DetachFromOwner() {
    if (_parent == nullptr) return _scene->TakeRoot(*this);
    auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // Moved out before the erase, which would otherwise free this object while its own method is
    // running.
    std::unique_ptr<GameObject> self = std::move(*it);
    siblings.erase(it);
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    _parent = nullptr;
    return self;
}

void GameObject::RemoveComponent(Component& component) {
    auto it = std::find_if(_components.begin(), _components.end(),
                           [&component](const auto& c) { return c.get() == &component; });
    if (it == _components.end()) return;
    // Held until the method returns, so the component's destructor runs after the list is
    // consistent again and the engine has been told.
    std::unique_ptr<Component> removed = std::move(*it);
    _components.erase(it);
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
}

}  // namespace engine
