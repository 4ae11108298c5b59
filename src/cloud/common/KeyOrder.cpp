// Key order: integer keys first, then UTF-16 order (see KeyOrder.h).
#include "cloud/common/KeyOrder.h"

#include <cstddef>

namespace cloud {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the code point starting at s[i]; invalid sequences yield the byte.
char32_t decodeAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto more = [&](std::size_t n) { return i + n < s.size() ? static_cast<unsigned char>(s[i + n]) & 0x3F : 0; };
    if (b0 < 0x80) return b0;
    if (b0 >= 0xF0) return ((b0 & 0x07u) << 18) | (more(1) << 12) | (more(2) << 6) | more(3);
    if (b0 >= 0xE0) return ((b0 & 0x0Fu) << 12) | (more(1) << 6) | more(2);
    if (b0 >= 0xC0) return ((b0 & 0x1Fu) << 6) | more(1);
    return b0;
}

// The first UTF-16 unit of a code point: supplementary characters start with
// a high surrogate (0xD800..0xDBFF), which sorts below U+E000..U+FFFF.
std::uint32_t firstUtf16Unit(char32_t cp) {
    if (cp >= 0x10000) return 0xD800 + ((cp - 0x10000) >> 10);
    return cp;
}

}  // namespace

std::optional<std::int32_t> integerKeyValue(std::string_view key) {
    std::size_t i = 0;
    const bool negative = !key.empty() && key[0] == '-';
    if (negative) i = 1;
    while (i < key.size() && key[i] == '0' && key.size() - i > 1) ++i;
    const std::size_t digits = key.size() - i;
    if (digits < 1 || digits > 10) return std::nullopt;
    std::int64_t value = 0;
    for (; i < key.size(); ++i) {
        if (!isDigit(key[i])) return std::nullopt;
        value = value * 10 + (key[i] - '0');
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

int compareUtf16(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    while (i < n && a[i] == b[i]) ++i;
    if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Back up to the start of the differing character in both strings (the
    // common prefix ends on the same boundary in each).
    while (i > 0 && isContinuation(static_cast<unsigned char>(a[i]))) --i;
    const std::uint32_t ua = firstUtf16Unit(decodeAt(a, i));
    const std::uint32_t ub = firstUtf16Unit(decodeAt(b, i));
    if (ua != ub) return ua < ub ? -1 : 1;
    // Same first unit: code point order equals byte order from here.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

int compareKeys(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    const auto ia = integerKeyValue(a);
    const auto ib = integerKeyValue(b);
    if (ia && ib) {
        if (*ia != *ib) return *ia < *ib ? -1 : 1;
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return compareUtf16(a, b);  // "-0" and "00": any fixed order will do
    }
    if (ia) return -1;
    if (ib) return 1;
    return compareUtf16(a, b);
}

}  // namespace cloud
