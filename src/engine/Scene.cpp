/*
 * Owns the top-level objects of a scene and moves that ownership in and out, telling the current
 * engine, if there is one, whenever the set of roots changes.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace engine {

Scene::Scene(std::string name) : _name(std::move(name)) {}

Scene::~Scene() = default;

std::vector<GameObject*> Scene::Roots() const {
    std::vector<GameObject*> roots;
    roots.reserve(_roots.size());
    // These pointers do not own; they are a snapshot that later changes to the roots do not
    // update.
    for (const auto& r : _roots) roots.push_back(r.get());
    return roots;
}

GameObject* Scene::FindRoot(const std::string& name) const {
    // With duplicate names, the earliest added root wins.
    for (const auto& r : _roots)
        if (r->Name() == name) return r.get();
    return nullptr;
}

void Scene::AddRoot(std::unique_ptr<GameObject> root) {
    root->_parent = nullptr;
    root->_scene = this;
    _roots.push_back(std::move(root));
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
}

std::unique_ptr<GameObject> Scene::TakeRoot(const GameObject& root) {
    auto it = std::find_if(_roots.begin(), _roots.end(), [&root](const auto& r) { return r.get() == &root; });
    // An object that is not a root of this scene changes nothing and yields null.
    if (it == _roots.end()) return nullptr;
    std::unique_ptr<GameObject> taken = std::move(*it);
    _roots.erase(it);
    if (Engine* engine = Engine::TryCurrent()) engine->NoteHierarchyChange();
    taken->_scene = nullptr;
    return taken;
}

}  // namespace engine
