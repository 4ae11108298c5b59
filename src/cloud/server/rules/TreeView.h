// Read-only views of the tree for access rules: the stored tree as it is
// (`data`, `root`) and as it would be after a write (`newData`).
//
// FutureTreeView lays the entries of a pending change (absolute path ->
// new node; none above another, as Change guarantees) over the stored tree
// without copying it: a location inside an entry reads from the entry, a
// location with entries below it is merged once and cached, anything else
// reads the stored tree. Both views only live for one rules check.
//
// Callers: RuleSet. Thread: whoever owns the tree (the io thread).
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cloud/common/Node.h"

namespace cloud::rules {

class TreeView {
public:
    virtual ~TreeView() = default;
    // The node at `path`, or nullptr when the location is empty.
    virtual const Node* find(const Path& path) const = 0;
};

class StoredTreeView : public TreeView {
public:
    explicit StoredTreeView(const Node& tree) : _tree(tree) {}
    const Node* find(const Path& path) const override;

private:
    const Node& _tree;
};

class FutureTreeView : public TreeView {
public:
    FutureTreeView(const Node& tree, const std::vector<std::pair<Path, Node>>& entries)
        : _tree(tree), _entries(entries) {}
    const Node* find(const Path& path) const override;

private:
    const Node& _tree;
    const std::vector<std::pair<Path, Node>>& _entries;
    mutable std::map<Path, std::unique_ptr<Node>> _merged;
};

}  // namespace cloud::rules
