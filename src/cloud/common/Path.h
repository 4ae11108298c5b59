// A location in the database tree: a list of keys from the root.
//
// Parsing accepts the wire forms "/a/b", "a/b", "/" and "" (leading, trailing
// and repeated slashes are ignored) and checks every key: not empty, at most
// TreeLimits::maxKeyBytes UTF-8 bytes, none of . $ # [ ] / or control
// characters U+0000..U+001F and U+007F, and at most TreeLimits::maxDepth keys.
//
// Callers: the server's request handling, the store, the client library.
// Not a URL codec: percent-encoding is not decoded here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/common/TreeLimits.h"

namespace cloud {

class Path {
public:
    Path() = default;  // the root
    explicit Path(std::vector<std::string> keys) : _keys(std::move(keys)) {}

    // The parsed path, or nothing with `error` set to a readable cause.
    static std::optional<Path> parse(std::string_view text, const TreeLimits& limits, std::string* error = nullptr);

    // Why `key` is not a valid key, or an empty string when it is valid.
    static std::string keyError(std::string_view key, const TreeLimits& limits);

    const std::vector<std::string>& keys() const { return _keys; }
    std::size_t depth() const { return _keys.size(); }
    bool isRoot() const { return _keys.empty(); }
    const std::string& front() const { return _keys.front(); }
    const std::string& back() const { return _keys.back(); }

    Path child(std::string key) const;
    Path child(const Path& relative) const;
    Path parent() const;  // the root's parent is the root
    Path popFront() const;

    // True when this path equals `other` or lies above it.
    bool contains(const Path& other) const;
    // `other` relative to this path; precondition: contains(other).
    Path relative(const Path& other) const;

    std::string toString() const;      // "/a/b", root "/"
    std::string wireString() const;    // "a/b", root "" (the form servers push)

    bool operator==(const Path& other) const = default;
    bool operator<(const Path& other) const;  // by keys in key order

private:
    std::vector<std::string> _keys;
};

}  // namespace cloud
