/*
 * Names holder kinds for text use and walks a loaded template tree down a slash-separated path,
 * one level per name, taking the first child that matches.
 */
#include "ui/ObjectTemplate.h"

namespace ui {

std::string_view HolderKindName(HolderKind kind) {
    switch (kind) {
        case HolderKind::Window: return "UIWindow";
        case HolderKind::Widget: return "UIWidget";
        case HolderKind::Cell: return "UICell";
    }
    return "?";
}

const TemplateNode* FindTemplateNode(const TemplateNode& from, std::string_view path) {
    const TemplateNode* node = &from;
    if (path.empty() || path == ".") return node;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const TemplateNode* next = nullptr;
        for (const TemplateNode& child : node->children)
            if (child.name == name) {
                next = &child;
                break;
            }
        if (next == nullptr) return nullptr;
        node = next;
        // The last name has no slash, and npos + 1 would wrap to 0 and leave the path unshortened.
        // "a/b" becomes "b", then empty.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return node;
}

}  // namespace ui
