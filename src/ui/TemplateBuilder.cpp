/*
 * Builds a scene object tree from a template in three full passes over the nodes. BuildTree
 * creates the objects and their components, LinkTree fills in the references between them, and
 * AddBehaviours runs the registered factories. The order matters: links look up objects and
 * components deeper in the tree, and factories may rely on finished links. The later passes pair
 * template children with object children by index, so nothing may reorder the objects between
 * passes. The root stays inactive until all three are done.
 */
#include "ui/TemplateBuilder.h"

#include <string_view>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/ScrollView.h"
#include "engine/TextLabel.h"
#include "ui/DestroyEffect.h"
#include "ui/JsonFieldReader.h"
#include "ui/UICell.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace ui {
namespace {

using engine::GameObject;

void AddParts(const TemplateNode& node, GameObject& object) {
    auto& rect = object.AddComponent<engine::RectTransform>();
    rect.anchorMin = node.rect.anchorMin;
    rect.anchorMax = node.rect.anchorMax;
    rect.pivot = node.rect.pivot;
    rect.sizeDelta = node.rect.size;
    rect.anchoredPosition = node.rect.position;
    rect.localScale = node.rect.scale;
    if (node.image) {
        auto& image = object.AddComponent<engine::Image>();
        image.sprite = node.image->sprite;
        image.color = node.image->color;
        image.cornerRadius = node.image->cornerRadius;
        image.catchesPresses = node.image->catchesPresses;
    }
    if (node.text) {
        auto& label = object.AddComponent<engine::TextLabel>();
        label.text = node.text->text;
        label.localizationKey = node.text->key;
        // Runs after both the authored text and the key are set, since the text is what remains
        // when there is no translation.
        label.Relocalize();
        label.fontSize = node.text->fontSize;
        label.color = node.text->color;
        label.alignment = node.text->alignment;
        label.wrap = node.text->wrap;
    }
    if (node.button) object.AddComponent<engine::Button>().SetInteractable(node.button->interactable);
    if (node.scroll) object.AddComponent<engine::ScrollView>().SetVerticalPosition(node.scroll->verticalPosition);
    if (node.progressBar) {
        auto& bar = object.AddComponent<UIProgressBar>();
        bar.Min = node.progressBar->min;
        bar.Max = node.progressBar->max;
    }
    if (node.destroyEffectSeconds) object.AddComponent<DestroyEffect>()._onDestroy = *node.destroyEffectSeconds;
    if (node.holder) {
        // Only the empty holder component is added here. Its states, animator and references are
        // filled in by Linker, once the nodes they point to exist.
        switch (node.holder->kind) {
            case HolderKind::Window: object.AddComponent<UIWindow>(); break;
            case HolderKind::Widget: object.AddComponent<UIWidget>(); break;
            case HolderKind::Cell: object.AddComponent<UICell>(); break;
        }
    }
}

// Children are created in template order, which the later passes depend on when they match
// node.children[i] with object.Child(i).
void BuildTree(const TemplateNode& node, GameObject& object) {
    AddParts(node, object);
    for (const TemplateNode& childNode : node.children) {
        GameObject& child = GameObject::Create(childNode.name, object);
        child.SetActive(childNode.active);
        BuildTree(childNode, child);
    }
}

// Resolves the paths of one node's parts; every miss is logged.
class Linker {
public:
    Linker(const ObjectTemplate& tree, const TemplateNode& node, GameObject& object)
        : _file(tree.file), _node(node), _object(object) {}

    // Needs the whole tree built: it looks up components on this object and on the nodes its paths
    // name. The bar and scroll links come before the holder check because nodes without a holder
    // can carry them too.
    void Link() {
        if (_node.progressBar) LinkBar();
        if (_node.scroll) {
            if (auto* content = Find(_node.scroll->content)) _object.GetComponent<engine::ScrollView>()->content = engine::RectTransform::Of(*content);
        }
        if (!_node.holder) return;
        const TemplateHolder& holder = *_node.holder;
        engine::Animator* animator = MakeAnimator(holder);
        if (auto* window = _object.GetComponent<UIWindow>()) {
            LinkLabeled(*window, holder, animator);
            window->_progressBar = FindProgressBar(holder.progressBar);
            // A path that does not resolve adds no entry, unlike the label and image lists, which
            // keep an empty reference in its place.
            for (const std::string& path : holder.widgets)
                if (auto* found = Find(path)) window->_widgets.emplace_back(found->GetComponent<UIWidget>());
        } else if (auto* cell = _object.GetComponent<UICell>()) {
            LinkLabeled(*cell, holder, animator);
        } else if (auto* widget = _object.GetComponent<UIWidget>()) {
            widget->_id = holder.id;
            widget->_State = holder.defaultState;
            widget->States = States(holder);
            widget->_animator = animator;
            widget->_progressBar = FindProgressBar(holder.progressBar);
        }
    }

private:
    GameObject* Find(const std::string& path) {
        GameObject* found = TemplateBuilder::ResolvePath(_object, path);
        if (found == nullptr)
            engine::Log::Error("TemplateBuilder: " + _file + ": node '" + _object.Name() + "': unknown node path '" + path + "'");
        return found;
    }

    void LinkBar() {
        // Not null here: Link calls this only for nodes with a progress bar, and AddParts gave
        // each of those the component.
        auto* bar = _object.GetComponent<UIProgressBar>();
        if (auto* fill = Find(_node.progressBar->fill)) bar->_progress = engine::RectTransform::Of(*fill);
    }

    engine::Ref<UIProgressBar> FindProgressBar(const std::string& path) {
        // A blank path means no bar and must stop here, because Find would resolve it to the
        // holder's own node.
        if (path.empty()) return {};
        GameObject* found = Find(path);
        return found == nullptr ? nullptr : found->GetComponent<UIProgressBar>();
    }

    // An animator is made when the holder has clips or when some state has a trigger that is not
    // blank. One state with a trigger and no clips is therefore enough. Otherwise the holder's
    // animator reference stays null.
    engine::Animator* MakeAnimator(const TemplateHolder& holder) {
        bool needed = !holder.animations.empty();
        for (const TemplateState& state : holder.states) needed = needed || !IsBlank(state.trigger);
        if (!needed) return nullptr;
        auto& animator = _object.AddComponent<engine::Animator>();
        for (const auto& [trigger, clip] : holder.animations) {
            engine::AnimationClip made{clip.duration, clip.tween, {}, clip.from, clip.to, clip.fromOffset, clip.toOffset};
            // A blank target resolves to the holder's own node, so the clip then animates the
            // holder itself. When the path is not found, the clip is still registered, with its
            // target left empty.
            if (auto* target = Find(clip.target)) made.target = engine::RectTransform::Of(*target);
            animator.SetClip(trigger, std::move(made));
        }
        return &animator;
    }

    // Gives one entry per path, in order. An unresolved path becomes an empty reference, so code
    // that walks a state's lists must expect empty entries.
    std::vector<engine::Ref<GameObject>> Objects(const std::vector<std::string>& paths) {
        std::vector<engine::Ref<GameObject>> objects;
        for (const std::string& path : paths) objects.emplace_back(Find(path));
        return objects;
    }

    std::vector<HolderState> States(const TemplateHolder& holder) {
        std::vector<HolderState> states;
        for (const TemplateState& s : holder.states)
            states.push_back({s.name, Objects(s.enable), Objects(s.disable), Objects(s.enableAfter), Objects(s.disableAfter),
                              s.trigger, s.sound});
        return states;
    }

    // Shared by windows and cells. An id whose node or component is not found is still listed,
    // with an empty element; Init leaves such entries out of its caches.
    void LinkLabeled(LabeledStateHolder& target, const TemplateHolder& holder, engine::Animator* animator) {
        target._State = holder.defaultState;
        target.States = States(holder);
        target._animator = animator;
        for (const TemplateElementRef& ref : holder.texts) {
            GameObject* found = Find(ref.node);
            target.Text.push_back({ref.id, found == nullptr ? nullptr : found->GetComponent<engine::TextLabel>()});
        }
        for (const TemplateElementRef& ref : holder.images) {
            GameObject* found = Find(ref.node);
            target._images.push_back({ref.id, found == nullptr ? nullptr : found->GetComponent<engine::Image>()});
        }
    }

    const std::string& _file;
    const TemplateNode& _node;
    GameObject& _object;
};

// The Linker is a temporary that holds references to the template and the object, and it lives
// only for this one call. The node is linked before its children, which is fine because every
// component already exists.
void LinkTree(const ObjectTemplate& tree, const TemplateNode& node, GameObject& object) {
    Linker(tree, node, object).Link();
    for (std::size_t i = 0; i < node.children.size() && i < object.ChildCount(); ++i)
        LinkTree(tree, node.children[i], object.Child(i));
}

}  // namespace

void TemplateBuilder::RegisterBehaviour(std::string name, BehaviourFactory factory) {
    // Registering a name again replaces its factory. Objects already built keep what the earlier
    // one added.
    _behaviours[std::move(name)] = std::move(factory);
}

bool TemplateBuilder::HasBehaviour(const std::string& name) const { return _behaviours.count(name) != 0; }

// Works on live objects by the same rules as FindTemplateNode does on templates. For "a/b" it
// finds child "a" of the start object, then child "b" of that. A name that is not found sets
// object to null, which ends the loop and becomes the answer.
GameObject* TemplateBuilder::ResolvePath(GameObject& from, const std::string& path) {
    GameObject* object = &from;
    if (path.empty() || path == ".") return object;
    std::string_view rest = path;
    while (!rest.empty() && object != nullptr) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        GameObject* next = nullptr;
        // The search stops at the first match, so among siblings with the same name only the first
        // can be reached.
        for (std::size_t i = 0; i < object->ChildCount() && next == nullptr; ++i)
            if (object->Child(i).Name() == name) next = &object->Child(i);
        object = next;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return object;
}

// Factories run in the order the node lists them, and a parent's run before its children's. An
// unknown name skips only that behaviour; the rest of the node and its children still get theirs.
void TemplateBuilder::AddBehaviours(const ObjectTemplate& tree, const TemplateNode& node, GameObject& object) const {
    for (const std::string& name : node.behaviours) {
        auto it = _behaviours.find(name);
        if (it == _behaviours.end()) {
            engine::Log::Error("TemplateBuilder: " + tree.file + ": node '" + object.Name() + "': no behaviour registered as '" +
                               name + "'");
            continue;
        }
        it->second(object);
    }
    // Stops at the shorter of the two lists, so a factory that changes the number of children
    // cannot cause an index past the end.
    for (std::size_t i = 0; i < node.children.size() && i < object.ChildCount(); ++i)
        AddBehaviours(tree, node.children[i], object.Child(i));
}

GameObject& TemplateBuilder::Instantiate(const ObjectTemplate& tree, GameObject* parent, bool activate) const {
    GameObject& root = parent == nullptr ? GameObject::Create(tree.root.name) : GameObject::Create(tree.root.name, *parent);
    // Must come before any component is added, so that nothing in the tree wakes while its
    // references are still empty.
    root.SetActive(false);
    BuildTree(tree.root, root);
    LinkTree(tree, tree.root, root);
    AddBehaviours(tree, tree.root, root);
    // Both flags must be true. A template whose root is authored inactive stays inactive even with
    // activate true, and the pools pass false to get inactive copies.
    root.SetActive(activate && tree.root.active);
    return root;
}

}  // namespace ui
