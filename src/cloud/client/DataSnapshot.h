// An immutable copy of the data at one location, handed to callbacks.
//
// A snapshot shares its tree with the snapshots of its children (Child and
// Children do not copy). Children come in the database's key order: integer
// keys numerically first, then the other keys (cloud/common/KeyOrder.h).
// Data is in the stored form (cloud/common/Node.h): objects, numbers,
// strings, booleans; no data is null. Value() builds the JSON on each call;
// GetRawJsonValue writes numbers the way the JavaScript clients do ("10",
// not "10.0").
//
// Any thread may read a snapshot; there is nothing to change.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/common/Node.h"

namespace cloud::client {

class DataSnapshot {
public:
    DataSnapshot();  // no data, empty key
    DataSnapshot(std::string key, Node node);

    // The last key of the location ("" for the root).
    const std::string& Key() const { return _key; }
    // The data as JSON; null when there is none.
    nlohmann::json Value() const { return _node->toJson(); }
    // The data in the stored form.
    const Node& GetNode() const { return *_node; }
    bool Exists() const { return !_node->isNull(); }
    // The snapshot at `path` (slash-separated, relative); one without data
    // when nothing is there or the path is malformed.
    DataSnapshot Child(std::string_view path) const;
    bool HasChild(std::string_view path) const { return Child(path).Exists(); }
    bool HasChildren() const { return !_node->children().empty(); }
    std::size_t ChildrenCount() const { return _node->children().size(); }
    // The children in key order; empty for a leaf or no data.
    std::vector<DataSnapshot> Children() const;
    // The data as compact JSON text ("null" when there is none).
    std::string GetRawJsonValue() const { return _node->dump(); }

private:
    DataSnapshot(std::string key, std::shared_ptr<const Node> root, const Node* node);

    std::string _key;
    std::shared_ptr<const Node> _root;  // keeps _node alive
    const Node* _node;                  // inside *_root
};

}  // namespace cloud::client
