// The loaded form of an object template: a tree of node descriptions with
// the user-interface parts and the state holder each node carries.
//
// TemplateLoader fills these records from the JSON files of
// assets/templates/ (the format is documented in docs/templates.md) and has
// checked them: every node path a holder names exists, ids and state names
// are unique, the default state is authored. TemplateBuilder turns a record
// into live scene objects; the pools and the window registry keep records
// as shared, immutable values (the template "itself" is the shared record).
//
// Plain data: no behaviour beyond the path lookup.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UiEnums.h"
#include "engine/Vector.h"

namespace ui {

// Which state holder a node carries.
enum class HolderKind { Window, Widget, Cell };

// "UIWindow", "UIWidget", "UICell".
std::string_view HolderKindName(HolderKind kind);

struct TemplateRect {
    engine::Vector2 anchorMin{0.5f, 0.5f};
    engine::Vector2 anchorMax{0.5f, 0.5f};
    engine::Vector2 pivot{0.5f, 0.5f};
    engine::Vector2 size{100.0f, 100.0f};
    engine::Vector2 position{0.0f, 0.0f};
    engine::Vector3 scale{1.0f, 1.0f, 1.0f};
};

struct TemplateImage {
    std::string sprite;                 // picture name; blank = plain colour
    engine::Color color;                // tint, or the colour itself
    float cornerRadius = 0.0f;
    bool catchesPresses = true;         // false: presses pass through to what lies below
};

struct TemplateText {
    std::string text;                   // shown as is
    std::string key;                    // localization key; blank = none
    float fontSize = 28.0f;
    engine::Color color{0.0f, 0.0f, 0.0f, 1.0f};
    engine::TextAlignment alignment = engine::TextAlignment::Center;
    bool wrap = true;
};

struct TemplateButton {
    bool interactable = true;
};

struct TemplateScroll {
    std::string content;                // path of the content node, from this node
    float verticalPosition = 1.0f;      // 1 = top
};

struct TemplateProgressBar {
    std::string fill;                   // path of the fill node, from this node
    float min = 0.0f;                   // fill width at 0
    float max = 0.0f;                   // fill width at 1
};

struct TemplateClip {
    float duration = 0.0f;              // seconds of game time
    engine::Tween tween = engine::Tween::None;
    std::string target;                 // path from the holder's node; "" = the holder's node
    float from = 0.0f;                  // fade and scale
    float to = 1.0f;
    engine::Vector2 fromOffset;         // slide
    engine::Vector2 toOffset;
};

struct TemplateState {
    std::string name;
    std::vector<std::string> enable;         // node paths from the holder's node
    std::vector<std::string> disable;
    std::vector<std::string> enableAfter;
    std::vector<std::string> disableAfter;
    std::string trigger;                     // animation trigger; blank = none
    std::string sound;                       // sound effect name; blank = none
};

// A label or image that code finds by id.
struct TemplateElementRef {
    std::string id;
    std::string node;                        // path from the holder's node
};

struct TemplateHolder {
    HolderKind kind = HolderKind::Window;
    std::string id;                          // widgets: the widget's id
    std::string defaultState;
    std::vector<TemplateState> states;
    std::map<std::string, TemplateClip> animations;   // trigger -> clip
    std::vector<TemplateElementRef> texts;             // windows and cells
    std::vector<TemplateElementRef> images;            // windows and cells
    std::vector<std::string> widgets;                  // windows: widget node paths
    std::string progressBar;                           // windows and widgets; blank = none
};

struct TemplateNode {
    std::string name;
    bool active = true;
    TemplateRect rect;
    std::optional<TemplateImage> image;
    std::optional<TemplateText> text;
    std::optional<TemplateButton> button;
    std::optional<TemplateScroll> scroll;
    std::optional<TemplateProgressBar> progressBar;
    std::optional<TemplateHolder> holder;
    std::optional<float> destroyEffectSeconds;        // carries DestroyEffect
    std::vector<std::string> behaviours;              // registered behaviour names
    std::vector<TemplateNode> children;
};

struct ObjectTemplate {
    std::string file;                   // file name, for messages
    TemplateNode root;
};

using TemplatePtr = std::shared_ptr<const ObjectTemplate>;

// The node at `path` below `from`: child names joined by '/'; "" and "."
// name `from` itself. None when a name is not found.
const TemplateNode* FindTemplateNode(const TemplateNode& from, std::string_view path);

}  // namespace ui
