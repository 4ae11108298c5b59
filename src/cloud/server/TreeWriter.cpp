// Put and merge semantics on the in-memory tree (see TreeWriter.h).
#include "cloud/server/TreeWriter.h"

#include <algorithm>

#include "cloud/common/NodeHash.h"
#include "cloud/common/ServerValues.h"

namespace cloud {
namespace {

// Turns one write request into a change on the in-memory tree, together with the data needed to
// take that change back. apply() picks the put or the merge path. Both first build the new nodes
// in an Outcome, run the request's checks, capture the old values and touch the tree last, so each
// early return leaves the tree as it was. A failure is a fresh Outcome, which drops the entries
// prepared so far; a success keeps the default result.
TreeWriter::Outcome failure(WriteStatus status, std::string message) {
    TreeWriter::Outcome outcome;
    outcome.result = {status, std::move(message)};
    return outcome;
}

// In key order a path is directly followed by the paths below it, so an
// overlap always shows between neighbours.
std::optional<std::string> findOverlap(const Change& change) {
    // Sorts pointers, so neither the paths nor the order of the entries in the change is touched.
    std::vector<const Path*> paths;
    paths.reserve(change.entries.size());
    for (const auto& entry : change.entries) paths.push_back(&entry.first);
    std::sort(paths.begin(), paths.end(), [](const Path* a, const Path* b) { return *a < *b; });
    for (std::size_t i = 1; i < paths.size(); ++i) {
        if (paths[i - 1]->contains(*paths[i])) {
            return "overlapping paths in update: " + paths[i - 1]->toString() + " and " + paths[i]->toString();
        }
    }
    return std::nullopt;
}

// The old value at each entry's path, or at the leaf above it that the
// write replaces; copies share the old subtrees (Node.h), so this is cheap.
void captureUndo(const Node& tree, TreeWriter::Outcome& outcome) {
    for (const auto& [path, value] : outcome.change.entries) {
        const Node* node = &tree;
        std::size_t depth = 0;
        // Walks down until the path ends, a leaf blocks the way or a key is missing. With a leaf
        // at "a" and a write to "a/b/c", the walk stops at depth 1 of 3 and the undo entry becomes
        // "a" with the whole leaf.
        for (const auto& key : path.keys()) {
            if (node->isLeaf()) break;
            const auto& children = node->children();
            const auto it = children.find(key);
            node = it == children.end() ? nullptr : &it->second;
            ++depth;
            if (!node) break;
        }
        if (node && node->isLeaf() && depth < path.depth()) {
            outcome.undo.emplace_back(
                Path(std::vector<std::string>(path.keys().begin(), path.keys().begin() + static_cast<std::ptrdiff_t>(depth))),
                *node);
        } else {
            // An empty Node records that nothing was stored here, so undoing the write sets the
            // path back to empty.
            outcome.undo.emplace_back(path, node && depth == path.depth() ? *node : Node());
        }
    }
}

}  // namespace

TreeWriter::Outcome TreeWriter::apply(Node& tree, const WriteRequest& request, std::int64_t nowMs) const {
    return request.kind == WriteRequest::Kind::Put ? applyPut(tree, request, nowMs) : applyMerge(tree, request, nowMs);
}

// Takes the value by copy because server values are resolved in place. `out` is assigned only on
// success; otherwise `error` holds the reason.
bool TreeWriter::prepare(const Node& tree, const Path& path, nlohmann::json value, std::int64_t nowMs, Node& out,
                         std::string& error) const {
    const Node* stored = tree.find(path);
    static const Node none;
    if (!resolveServerValues(value, stored ? *stored : none, nowMs, &error)) return false;
    auto node = Node::fromJson(value, _limits, path.depth(), &error);
    if (!node) return false;
    out = std::move(*node);
    return true;
}

TreeWriter::Outcome TreeWriter::applyPut(Node& tree, const WriteRequest& request, std::int64_t nowMs) const {
    Node value;
    std::string error;
    if (!prepare(tree, request.path, request.data, nowMs, value, error)) return failure(WriteStatus::Invalid, error);
    Outcome outcome;
    outcome.change.base = request.path;
    outcome.change.entries.emplace_back(request.path, std::move(value));
    // The check is optional; a returned string is the reason for the refusal.
    if (request.authorize) {
        if (auto denied = request.authorize(tree, outcome.change.entries)) return failure(WriteStatus::Denied, *denied);
    }
    if (request.hash) {
        const Node* stored = tree.find(request.path);
        const std::string current = stored ? nodeHash(*stored) : std::string();
        if (current != *request.hash) return failure(WriteStatus::DataStale, "Transaction hash does not match");
    }
    // Has to run before the tree is set, since it reads the old values from it.
    captureUndo(tree, outcome);
    // Copies the node instead of moving it, because the caller still gets it in outcome.change.
    tree.set(request.path, outcome.change.entries.front().second);
    return outcome;
}

TreeWriter::Outcome TreeWriter::applyMerge(Node& tree, const WriteRequest& request, std::int64_t nowMs) const {
    Outcome outcome;
    outcome.change.base = request.path;
    outcome.change.merge = true;
    // The tree stays untouched during this loop, so each value is resolved against the state
    // before the merge, not against its sibling entries.
    for (const auto& [relative, raw] : request.merge) {
        const Path target = request.path.child(relative);
        if (relative.isRoot()) return failure(WriteStatus::Invalid, "empty path in update");
        if (target.depth() > _limits.maxDepth) return failure(WriteStatus::Invalid, "path too deep");
        Node value;
        std::string error;
        if (!prepare(tree, target, raw, nowMs, value, error)) return failure(WriteStatus::Invalid, error);
        outcome.change.entries.emplace_back(target, std::move(value));
    }
    // Without overlaps, no entry can overwrite another, and the result does not depend on their
    // order.
    if (auto overlap = findOverlap(outcome.change)) return failure(WriteStatus::Invalid, *overlap);
    if (request.authorize) {
        if (auto denied = request.authorize(tree, outcome.change.entries)) return failure(WriteStatus::Denied, *denied);
    }
    captureUndo(tree, outcome);
    applyChange(tree, outcome.change);
    return outcome;
}

void TreeWriter::applyChange(Node& tree, const Change& change) {
    for (const auto& [path, value] : change.entries) tree.set(path, value);
}

// Several entries may hold the same leaf: merging "b" and "c" into "a" while "a" is the leaf 5
// records ("a", 5) twice, and setting it twice still ends at 5.
void TreeWriter::undo(Node& tree, const std::vector<std::pair<Path, Node>>& undo) {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) tree.set(it->first, it->second);
}

}  // namespace cloud
