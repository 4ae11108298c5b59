// TemplateBuilder: turns a loaded object template into live scene objects.
//
// Used by the window registry (windows) and the pools (effects, rows). For
// each node it creates a GameObject with a RectTransform and the parts the
// node names (Image, TextLabel, Button, ScrollView, UIProgressBar,
// DestroyEffect, the state holder with its Animator), then links every path
// the template names (state lists, labels, images, widgets, bars, clip
// targets), then adds the named behaviours (dialog classes registered by
// the modules above ui), and only then switches the root to its authored
// active flag, so that every Awake sees a complete tree. Labels with a
// localization key get their translation (the authored text when there is
// none).
//
// The template is trusted to be checked (TemplateLoader); a path that still
// does not resolve is logged and left empty, never a crash. An unknown
// behaviour name is logged and skipped.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/GameObject.h"
#include "ui/ObjectTemplate.h"

namespace ui {

class TemplateBuilder {
public:
    // Adds a behaviour (a component) to a freshly built object.
    using BehaviourFactory = std::function<void(engine::GameObject&)>;

    void RegisterBehaviour(std::string name, BehaviourFactory factory);
    [[nodiscard]] bool HasBehaviour(const std::string& name) const;

    // Builds `tree` as the last child of `parent` (at the root of the active
    // scene when null). With `activate` false the root is left inactive.
    engine::GameObject& Instantiate(const ObjectTemplate& tree, engine::GameObject* parent, bool activate = true) const;

    // The object at `path` below `from` (child names joined by '/'; "" and
    // "." = `from`); null when a name is not found. Exact: no deep search.
    static engine::GameObject* ResolvePath(engine::GameObject& from, const std::string& path);

private:
    void AddBehaviours(const ObjectTemplate& tree, const TemplateNode& node, engine::GameObject& object) const;

    std::map<std::string, BehaviourFactory> _behaviours;
};

}  // namespace ui
