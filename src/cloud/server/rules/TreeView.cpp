// Stored and pending-write views of the tree (see TreeView.h).
#include "cloud/server/rules/TreeView.h"

namespace cloud::rules {
namespace {

const Node* nonEmpty(const Node* node) { return node && !node->isNull() ? node : nullptr; }

}  // namespace

const Node* StoredTreeView::find(const Path& path) const { return nonEmpty(_tree.find(path)); }

const Node* FutureTreeView::find(const Path& path) const {
    bool below = false;
    for (const auto& [where, value] : _entries) {
        // An entry covering the path settles it alone: even when the entry holds nothing there,
        // the stored tree is not consulted.
        if (where.contains(path)) return nonEmpty(value.find(where.relative(path)));
        below = below || path.contains(where);
    }
    if (!below) return nonEmpty(_tree.find(path));
    auto cached = _merged.find(path);
    if (cached == _merged.end()) {
        // Starts from a copy of the stored subtree, so children the write leaves alone stay
        // visible around the entries set into it. The view owns the merged node, so the returned
        // pointer is valid only as long as the view.
        auto merged = std::make_unique<Node>(_tree.at(path));
        for (const auto& [where, value] : _entries) {
            if (path.contains(where)) merged->set(path.relative(where), value);
        }
        cached = _merged.emplace(path, std::move(merged)).first;
    }
    return nonEmpty(cached->second.get());
}

}  // namespace cloud::rules
