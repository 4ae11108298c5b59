// Normalised JSON tree values (see Node.h).
#include "cloud/common/Node.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace cloud {
namespace {

using nlohmann::json;

// Builds normalised trees from parsed JSON, reads and changes them, and writes them back as JSON.
// Conversion starts in fromJson() and recurses through convert() into the array and object
// helpers; each builds a local result and hands it over only on success, so a failure at any depth
// comes back as one false with one error text. Changes go through set() and setAt(), which ask
// ownChildren() for a private map before touching it, because copies of a Node share their maps.
// Lookup and both JSON writers only read those shared maps.
struct Converter {
    const TreeLimits& limits;
    std::string* error;

    // Returns false in every case, so callers can end with `return fail(...)`; the text is dropped
    // when no error pointer was given.
    bool fail(std::string why) {
        if (error) *error = std::move(why);
        return false;
    }

    // Converts `in` into `out`; depth is the depth of the location of `in`.
    bool convert(const json& in, std::size_t depth, Node& out) {
        switch (in.type()) {
            case json::value_t::null: out = Node(); return true;
            case json::value_t::boolean: out = Node::boolean(in.get<bool>()); return true;
            // Integers become doubles, so neighbours beyond 2^53 can merge: 9007199254740993 is
            // stored as 9007199254740992.
            case json::value_t::number_integer: out = Node::number(static_cast<double>(in.get<std::int64_t>())); return true;
            case json::value_t::number_unsigned: out = Node::number(static_cast<double>(in.get<std::uint64_t>())); return true;
            case json::value_t::number_float: return convertDouble(in.get<double>(), out);
            case json::value_t::string: out = Node::string(in.get<std::string>()); return true;
            case json::value_t::array: return convertArray(in, depth, out);
            case json::value_t::object: return convertObject(in, depth, out);
            // The library's binary and discarded values end here; the tree has no type for them.
            default: return fail("unsupported JSON value");
        }
    }

    bool convertDouble(double value, Node& out) {
        if (!std::isfinite(value)) return fail("number is not finite");
        out = Node::number(value);
        return true;
    }

    bool convertArray(const json& in, std::size_t depth, Node& out) {
        // Tested before the depth, so an empty array is accepted even at the limit, where it adds
        // no key.
        if (in.empty()) {
            out = Node();
            return true;
        }
        // Elements lie one level below the array: with maxDepth 32 an array at depth 31 passes and
        // one at depth 32 fails.
        if (depth + 1 > limits.maxDepth) return fail("value deeper than " + std::to_string(limits.maxDepth));
        Node result;
        for (std::size_t i = 0; i < in.size(); ++i) {
            Node child;
            if (!convert(in[i], depth + 1, child)) return false;
            // set() ignores a null child and the index stays the key, so [5, null, 7] becomes "0"
            // and "2", and an array of nulls ends as null.
            result.set(Path({std::to_string(i)}), std::move(child));
        }
        out = std::move(result);
        return true;
    }

    bool convertObject(const json& in, std::size_t depth, Node& out) {
        // Comes before the wrapper test, so a placeholder is refused even when it stands beside
        // `.value`.
        if (in.contains(".sv")) return fail("unresolved server value");
        // Siblings of `.value` are not looked at: {".value": 5, "a": 1} becomes 5.
        if (auto it = in.find(".value"); it != in.end()) {
            // Counted as a level so that nested wrappers cannot recurse unbounded.
            if (depth + 1 > limits.maxDepth) return fail("value deeper than " + std::to_string(limits.maxDepth));
            return convert(*it, depth + 1, out);
        }
        if (in.empty()) {
            out = Node();
            return true;
        }
        if (depth + 1 > limits.maxDepth) return fail("value deeper than " + std::to_string(limits.maxDepth));
        Node result;
        for (const auto& [key, value] : in.items()) {
            // Must precede the key check, which refuses any key with a dot.
            if (key == ".priority") continue;
            // A long key is cut to its first 64 bytes in the message.
            if (std::string why = Path::keyError(key, limits); !why.empty()) return fail(why + ": " + key.substr(0, 64));
            Node child;
            if (!convert(value, depth + 1, child)) return false;
            result.set(Path({key}), std::move(child));
        }
        out = std::move(result);
        return true;
    }
};

// One empty map with static lifetime, so that children() can return a reference for null and
// leaves too.
const Node::Children& emptyChildren() {
    static const Node::Children none;
    return none;
}

}  // namespace

Node Node::boolean(bool value) {
    Node n;
    n._value = value;
    return n;
}

Node Node::number(double value) {
    Node n;
    // Both zeros compare equal to 0 and take the first branch; a kept sign bit would change the
    // text sdkDoubleHex() gives and so the node's hash.
    n._value = value == 0 ? 0.0 : value;  // no negative zero in the tree
    return n;
}

Node Node::string(std::string value) {
    Node n;
    n._value = std::move(value);
    return n;
}

std::optional<Node> Node::fromJson(const nlohmann::json& json, const TreeLimits& limits, std::size_t depth,
                                   std::string* error) {
    Converter converter{limits, error};
    Node out;
    if (!converter.convert(json, depth, out)) return std::nullopt;
    return out;
}

nlohmann::json Node::toJson() const {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                // Integral values are written without a fraction, as JavaScript does.
                if (std::trunc(v) == v && std::fabs(v) < 9.2e18) return static_cast<std::int64_t>(v);
                // Reached by fractions and by magnitudes from 9.2e18 up; the limit lies just below
                // 2^63, beyond which the cast to int64 would be undefined.
                return v;
            } else if constexpr (std::is_same_v<T, SharedChildren>) {
                nlohmann::json object = nlohmann::json::object();
                for (const auto& [key, child] : *v) object[key] = child.toJson();
                return object;
            } else {
                return v;
            }
        },
        _value);
}

// Unlike appendJson(), this builds a JSON value of the whole tree first, and the library throws on
// strings that are not valid UTF-8.
std::string Node::dump() const { return toJson().dump(); }

namespace {

void appendString(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the `< 0x20`
        // test below without this cast.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += c;  // UTF-8 as stored
                }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double v) {
    // Large enough for both forms, so the error code needs no test: the integer takes at most 20
    // characters and the shortest double at most 24.
    char buffer[32];
    std::to_chars_result result{};
    // Same limit as in toJson(): 3.0 is written as 3, while 1e19 would not fit an int64 and is
    // written as 1e+19.
    if (std::trunc(v) == v && std::fabs(v) < 9.2e18) {
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v));
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, v);  // shortest text that reads back exactly
    }
    out.append(buffer, result.ptr);
}

}  // namespace

void Node::appendJson(std::string& out) const {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                appendNumber(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendString(out, v);
            } else {
                // Children follow in KeyLess order; toJson() goes through the library's object,
                // which sorts by its own comparison.
                out += '{';
                bool first = true;
                for (const auto& [key, child] : *v) {
                    if (!first) out += ',';
                    first = false;
                    appendString(out, key);
                    out += ':';
                    child.appendJson(out);
                }
                out += '}';
            }
        },
        _value);
}

// The reference points into the map itself, so do not keep it across a set() on this node.
const Node::Children& Node::children() const {
    if (const auto* c = std::get_if<SharedChildren>(&_value)) return **c;
    return emptyChildren();
}

bool Node::operator==(const Node& other) const {
    const auto* mine = std::get_if<SharedChildren>(&_value);
    const auto* theirs = std::get_if<SharedChildren>(&other._value);
    // Two nodes that share one map are equal without walking it; otherwise the maps are compared
    // in depth.
    if (mine && theirs) return *mine == *theirs || **mine == **theirs;
    // At most one side is an object here. Comparing two objects this way would compare map
    // addresses, not contents.
    return _value == other._value;
}

Node::Children& Node::ownChildren() {
    // Requires an object: std::get throws for any other alternative.
    auto& shared = std::get<SharedChildren>(_value);
    if (shared.use_count() != 1) {
        // Copies one level only; the child nodes in the new map still share their own children, so
        // a write copies just the maps along its path.
        shared = std::make_shared<Children>(*shared);
    } else {
        // Pairs with the release of the last other owner (another thread may
        // just have dropped its copy), so its reads come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *shared;
}

const Node* Node::find(const Path& path) const {
    const Node* node = this;
    for (const auto& key : path.keys()) {
        const auto* c = std::get_if<SharedChildren>(&node->_value);
        // The path goes on below a null or a leaf, where nothing can be stored.
        if (!c) return nullptr;
        const auto it = (*c)->find(key);
        if (it == (*c)->end()) return nullptr;
        node = &it->second;
    }
    return node;
}

Node Node::at(const Path& path) const {
    const Node* node = find(path);
    return node ? *node : Node();
}

void Node::set(const Path& path, Node value) { setAt(path.keys(), 0, std::move(value)); }

// Handles one key per call and prunes on the way back. Removing a/b from {"a": {"b": 1}} leaves
// `a` without children, so it becomes null, its parent erases it, and the root ends as null too.
void Node::setAt(const std::vector<std::string>& keys, std::size_t index, Node value) {
    if (index == keys.size()) {
        *this = std::move(value);
        return;
    }
    if (!isObject()) {
        if (value.isNull()) return;  // nothing to remove
        // A null or a leaf turns into an empty object; the value is not null here, so the object
        // gains a child before the call returns.
        _value = std::make_shared<Children>();
    } else {
        // Removing what is not there changes nothing, and copies nothing.
        const Children& current = children();
        if (value.isNull() && current.find(keys[index]) == current.end()) return;
    }
    // Taken only after the tests above, because this call may copy the map.
    Children* c = &ownChildren();
    const std::string& key = keys[index];
    auto it = c->find(key);
    if (it == c->end()) {
        if (value.isNull()) return;
        it = c->emplace(key, Node()).first;
    }
    it->second.setAt(keys, index + 1, std::move(value));
    if (it->second.isNull()) c->erase(it);
    if (c->empty()) _value = std::monostate{};
}

}  // namespace cloud
