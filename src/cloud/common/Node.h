// A value of the database tree: null, boolean, number, string or an object
// of children kept in database key order (KeyOrder.h).
//
// A Node is always normalised: an object never holds a null or empty child,
// so "empty" and "null" are one state. set() keeps that invariant: writing
// null removes the key, and a parent left without children disappears too.
// fromJson() turns a wire value into a normalised Node: null and {} children
// are dropped, arrays become objects keyed "0", "1", …, a {".value": v}
// wrapper is unwrapped and ".priority" keys are dropped (priorities are not
// kept by this database), every key is checked against TreeLimits and
// -0 is stored as 0. Server-value placeholders ({".sv": …}) must be resolved
// before (ServerValues.h); fromJson rejects them.
//
// Callers: the server's store and request handling, the client cache.
// A value type with structural sharing: a copy shares the children of every
// object and costs O(1); set() copies an object's children only when they
// are shared (copy on write along the written path), so a copy handed to
// another thread (a snapshot being written) never changes under it. One
// Node may be read from several threads; only the thread that owns a Node
// may change it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "cloud/common/KeyOrder.h"
#include "cloud/common/Path.h"
#include "cloud/common/TreeLimits.h"

namespace cloud {

class Node {
public:
    using Children = std::map<std::string, Node, KeyLess>;

private:
    using SharedChildren = std::shared_ptr<Children>;

public:

    Node() = default;  // null
    static Node boolean(bool value);
    static Node number(double value);
    static Node string(std::string value);

    // The normalised tree of `json`, or nothing with `error` set. `depth` is
    // the depth of the location the value is written to, so that the limit
    // applies to the whole path of every key.
    static std::optional<Node> fromJson(const nlohmann::json& json, const TreeLimits& limits, std::size_t depth,
                                        std::string* error);
    nlohmann::json toJson() const;
    std::string dump() const;  // compact JSON text
    // Appends compact JSON text of this node to `out` without building a
    // JSON value first (large trees: the snapshot). Parses back to an equal
    // node; numbers may be spelt differently from dump().
    void appendJson(std::string& out) const;

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    bool isObject() const { return std::holds_alternative<SharedChildren>(_value); }
    bool isLeaf() const { return !isNull() && !isObject(); }
    bool isBoolean() const { return std::holds_alternative<bool>(_value); }
    bool isNumber() const { return std::holds_alternative<double>(_value); }
    bool isString() const { return std::holds_alternative<std::string>(_value); }

    bool asBoolean() const { return std::get<bool>(_value); }
    double asNumber() const { return std::get<double>(_value); }
    const std::string& asString() const { return std::get<std::string>(_value); }
    // The children; an empty map for null and leaves.
    const Children& children() const;

    // The node at `path` below this one, or nullptr when there is none.
    const Node* find(const Path& path) const;
    // A copy of the node at `path` (null when there is none).
    Node at(const Path& path) const;
    // Replaces the node at `path` with `value` (null removes it) and prunes
    // parents that become empty. Writing below a leaf replaces the leaf.
    void set(const Path& path, Node value);

    bool operator==(const Node& other) const;

private:
    void setAt(const std::vector<std::string>& keys, std::size_t index, Node value);
    // The children, ready to change: copied first when another Node shares them.
    Children& ownChildren();

    std::variant<std::monostate, bool, double, std::string, SharedChildren> _value;
};

}  // namespace cloud
