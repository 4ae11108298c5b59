// Snapshot access (see DataSnapshot.h).
#include "cloud/client/DataSnapshot.h"

namespace cloud::client {
namespace {

// Hands out views into one shared, constant tree. This static empty node stands in wherever there
// is no data, so _node is not null and the accessors can dereference it unchecked.
const Node& NullNode() {
    static const Node kNull;
    return kNull;
}

}  // namespace

DataSnapshot::DataSnapshot() : _node(&NullNode()) {}

// _node reads _root, so _root must stay declared before it in the class.
DataSnapshot::DataSnapshot(std::string key, Node node)
    : _key(std::move(key)), _root(std::make_shared<const Node>(std::move(node))), _node(_root.get()) {}

DataSnapshot::DataSnapshot(std::string key, std::shared_ptr<const Node> root, const Node* node)
    : _key(std::move(key)), _root(std::move(root)), _node(node) {}

DataSnapshot DataSnapshot::Child(std::string_view path) const {
    std::optional<Path> relative = Path::parse(path, TreeLimits{});
    if (!relative) return DataSnapshot();
    if (relative->isRoot()) return *this;
    const Node* node = _node->find(*relative);
    // A missing path keeps its last key: "a/b" gives key "b" without data, while a malformed path
    // gives an empty key.
    return DataSnapshot(relative->back(), _root, node ? node : &NullNode());
}

std::vector<DataSnapshot> DataSnapshot::Children() const {
    std::vector<DataSnapshot> children;
    children.reserve(_node->children().size());
    // &child points into the tree, which the copied _root keeps alive.
    for (const auto& [key, child] : _node->children()) children.push_back(DataSnapshot(key, _root, &child));
    return children;
}

}  // namespace cloud::client
