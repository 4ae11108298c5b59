// Path parsing, validation and arithmetic (see Path.h).
#include "cloud/common/Path.h"

#include "cloud/common/KeyOrder.h"

namespace cloud {

// Checks keys and derives, compares and prints key lists. parse() cuts its text at slashes and
// passes each non-empty piece to keyError(), which returns the first reason against a key or an
// empty string. The other methods do not check again, so a path built from a vector or by child()
// is only as valid as the keys it was given. Deriving a path copies keys into a new one and leaves
// the original unchanged.
std::string Path::keyError(std::string_view key, const TreeLimits& limits) {
    if (key.empty()) return "empty key";
    if (key.size() > limits.maxKeyBytes) return "key longer than " + std::to_string(limits.maxKeyBytes) + " bytes";
    for (const char ch : key) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters where
        // char is signed.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return "key holds a control character";
        switch (c) {
            case '.': case '$': case '#': case '[': case ']': case '/':
                return std::string("key holds '") + ch + "'";
            default: break;
        }
    }
    return {};
}

std::optional<Path> Path::parse(std::string_view text, const TreeLimits& limits, std::string* error) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    // "/a//b" yields "", "a", "", "b", and the empty pieces are skipped. The last piece sets start
    // to size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view key = text.substr(start, end - start);
        if (!key.empty()) {
            if (std::string why = keyError(key, limits); !why.empty()) {
                if (error) *error = why;
                return std::nullopt;
            }
            keys.emplace_back(key);
            if (keys.size() > limits.maxDepth) {
                if (error) *error = "path deeper than " + std::to_string(limits.maxDepth);
                return std::nullopt;
            }
        }
        start = end + 1;
    }
    return Path(std::move(keys));
}

Path Path::child(std::string key) const {
    std::vector<std::string> keys = _keys;
    keys.push_back(std::move(key));
    return Path(std::move(keys));
}

Path Path::child(const Path& relative) const {
    std::vector<std::string> keys = _keys;
    keys.insert(keys.end(), relative._keys.begin(), relative._keys.end());
    return Path(std::move(keys));
}

Path Path::parent() const {
    if (_keys.empty()) return {};
    return Path(std::vector<std::string>(_keys.begin(), _keys.end() - 1));
}

Path Path::popFront() const {
    // The root has no first key to drop, so it stays the root.
    if (_keys.empty()) return {};
    return Path(std::vector<std::string>(_keys.begin() + 1, _keys.end()));
}

bool Path::contains(const Path& other) const {
    if (other._keys.size() < _keys.size()) return false;
    for (std::size_t i = 0; i < _keys.size(); ++i) {
        // Whole keys are compared, so /a does not contain /ab.
        if (_keys[i] != other._keys[i]) return false;
    }
    return true;
}

Path Path::relative(const Path& other) const {
    // Skips as many keys as this path has, without comparing them: /a/b/c relative to /a is b/c.
    // For a shorter `other` the start would lie past its end, hence the precondition.
    return Path(std::vector<std::string>(other._keys.begin() + static_cast<std::ptrdiff_t>(_keys.size()), other._keys.end()));
}

std::string Path::toString() const {
    if (_keys.empty()) return "/";
    std::string out;
    for (const auto& key : _keys) {
        out += '/';
        out += key;
    }
    return out;
}

std::string Path::wireString() const {
    std::string out;
    for (const auto& key : _keys) {
        if (!out.empty()) out += '/';
        out += key;
    }
    return out;
}

bool Path::operator<(const Path& other) const {
    const std::size_t n = _keys.size() < other._keys.size() ? _keys.size() : other._keys.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int c = compareKeys(_keys[i], other._keys[i]);
        if (c != 0) return c < 0;
    }
    // With all common keys equal the shorter path sorts first, so a parent precedes its
    // descendants.
    return _keys.size() < other._keys.size();
}

}  // namespace cloud
