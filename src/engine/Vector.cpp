/*
 * Converts colours between hex text and float components. Parsing checks the length and the '#'
 * first, then reads two digits per component; writing clamps and rounds each component to a byte.
 */
#include "engine/Vector.h"

#include <cmath>
#include <cstdio>

namespace engine {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs two characters, which FromHex ensures by checking the length. "80" gives 8 * 16 + 0 = 128,
// then 128 / 255, about 0.502.
std::optional<float> HexByte(std::string_view two) {
    const int hi = HexDigit(two[0]);
    const int lo = HexDigit(two[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<float>(hi * 16 + lo) / 255.0f;
}

// Clamping keeps the result in 0..255, so it fits two hex digits. 0.5 gives 127.5, rounded to 128.
int ToByte(float component) {
    const float clamped = component < 0.0f ? 0.0f : (component > 1.0f ? 1.0f : component);
    return static_cast<int>(std::lround(clamped * 255.0f));
}

}  // namespace

std::optional<Color> Color::FromHex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    Color color;
    float* parts[] = {&color.r, &color.g, &color.b, &color.a};
    // 3 for seven characters, 4 for nine. With 3, alpha keeps its default of 1, which is opaque.
    const std::size_t count = (text.size() - 1) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = HexByte(text.substr(1 + 2 * i, 2));
        if (!value) return std::nullopt;
        *parts[i] = *value;
    }
    return color;
}

std::string Color::ToHex() const {
    // Exactly '#', eight digits and the closing null.
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", ToByte(r), ToByte(g), ToByte(b), ToByte(a));
    return buffer;
}

}  // namespace engine
