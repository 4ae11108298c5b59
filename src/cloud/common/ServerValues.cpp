// Resolution of {".sv": …} placeholders (see ServerValues.h).
#include "cloud/common/ServerValues.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace cloud {
namespace {

// Replaces placeholder objects inside a JSON value with numbers. resolveAt() walks the value and
// the stored tree in step and hands each object holding `.sv` to resolvePlaceholder(), which
// overwrites it in place. Where the stored tree has no matching child, the walk goes on with a
// shared null node, so an increment there starts from 0.
const Node& nullNode() {
    static const Node none;
    return none;
}

const Node& childOf(const Node& node, const std::string& key) {
    const auto& children = node.children();
    const auto it = children.find(key);
    return it == children.end() ? nullNode() : it->second;
}

bool resolvePlaceholder(nlohmann::json& value, const Node& existing, std::int64_t nowMs, std::string* error) {
    const nlohmann::json& sv = value.at(".sv");
    if (sv.is_string() && sv.get<std::string>() == "timestamp") {
        // This assignment destroys the object `sv` refers into, so `sv` must not be read after it;
        // the same holds for the sum below.
        value = nowMs;
        return true;
    }
    if (sv.is_object() && sv.size() == 1 && sv.contains("increment") && sv.at("increment").is_number()) {
        const double delta = sv.at("increment").get<double>();
        // A stored 5 with increment 2 gives 7; a stored string gives 2.
        const double base = existing.isNumber() ? existing.asNumber() : 0;
        const double sum = base + delta;
        if (!std::isfinite(sum)) {
            if (error) *error = "increment overflows";
            return false;
        }
        value = sum;
        return true;
    }
    if (error) *error = "invalid server value";
    return false;
}

// Placeholders are looked for no deeper than this; the tree's own depth limit
// is far lower, so deeper values are rejected later anyway.
constexpr std::size_t kMaxNesting = 256;

bool resolveAt(nlohmann::json& value, const Node& existing, std::int64_t nowMs, std::string* error,
               std::size_t nesting) {
    if (nesting > kMaxNesting) {
        if (error) *error = "value nested too deeply";
        return false;
    }
    if (value.is_object()) {
        if (value.contains(".sv")) return resolvePlaceholder(value, existing, nowMs, error);
        for (auto& [key, child] : value.items()) {
            // A `.value` wrapper adds no level to the stored tree, so its content is matched with
            // the same node.
            const Node& stored = key == ".value" ? existing : childOf(existing, key);
            if (!resolveAt(child, stored, nowMs, error, nesting + 1)) return false;
        }
        return true;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Elements are matched by the keys "0", "1" and so on that Node::fromJson() gives
            // them.
            if (!resolveAt(value[i], childOf(existing, std::to_string(i)), nowMs, error, nesting + 1)) return false;
        }
    }
    return true;
}

}  // namespace

bool resolveServerValues(nlohmann::json& value, const Node& existing, std::int64_t nowMs, std::string* error) {
    return resolveAt(value, existing, nowMs, error, 0);
}

}  // namespace cloud
