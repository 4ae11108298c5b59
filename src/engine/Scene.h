// Scene: a named set of root scene objects that is loaded and unloaded as a
// whole.
//
// The Engine holds two: the active scene, which Engine::LoadScene replaces
// (its objects are destroyed), and the persistent scene, which holds the
// objects kept across loads (GameObject::DontDestroyOnLoad). A scene owns its
// root objects; the roots own the rest of the tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] std::size_t RootCount() const { return _roots.size(); }
    [[nodiscard]] GameObject& Root(std::size_t index) const { return *_roots.at(index); }
    // Roots in order, as plain pointers (valid until the end of the frame).
    [[nodiscard]] std::vector<GameObject*> Roots() const;
    // A root by name, or null.
    [[nodiscard]] GameObject* FindRoot(const std::string& name) const;

private:
    friend class GameObject;
    friend class Engine;

    void AddRoot(std::unique_ptr<GameObject> root);
    std::unique_ptr<GameObject> TakeRoot(const GameObject& root);

    std::string _name;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

}  // namespace engine
