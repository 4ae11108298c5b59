// Child key order of the database tree, shared by the server and the client.
//
// Keys that read as 32-bit integers come first, in numeric order; two keys
// with the same integer value ("7", "07") are ordered by length, shorter
// first. All other keys follow in UTF-16 code-unit order, which is the order
// the JavaScript SDK and its hashes use (it differs from UTF-8 byte order only
// when a character above U+FFFF meets one in U+E000..U+FFFF).
//
// Callers: Node (its children map), NodeHash, the client cache. Inputs are
// expected to be valid UTF-8 (JSON parsing guarantees it); invalid bytes are
// compared as bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cloud {

// The integer value of a key such as "-12" or "007", or nothing when the key
// is not an integer key (pattern -?0*[0-9]{1,10} and within int32 range).
std::optional<std::int32_t> integerKeyValue(std::string_view key);

// Negative, zero or positive like strcmp, in database key order.
int compareKeys(std::string_view a, std::string_view b);

// Compares two strings by their UTF-16 code units.
int compareUtf16(std::string_view a, std::string_view b);

// Comparator for ordered containers; transparent for string_view lookups.
struct KeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareKeys(a, b) < 0; }
};

}  // namespace cloud
