// Plain value types of the user-interface toolkit: 2D and 3D vectors and an
// RGBA colour.
//
// Used by the rectangle transform, images, labels and the window templates.
// Deliberately tiny: no matrices, no rotation; a renderer (later) reads
// these values as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const Vector2&, const Vector2&) = default;
    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    // Component-wise product (used for anchors times sizes).
    friend Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    friend Vector2 operator*(Vector2 a, float k) { return {a.x * k, a.y * k}; }
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Colour with components in [0, 1].
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    friend bool operator==(const Color&, const Color&) = default;

    // Parses "#RRGGBB" or "#RRGGBBAA" (hex digits, either case); none for
    // any other text.
    static std::optional<Color> FromHex(std::string_view text);
    // "#RRGGBBAA" in upper case.
    std::string ToHex() const;
};

}  // namespace engine
