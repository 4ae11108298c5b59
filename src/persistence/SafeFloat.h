// SafeFloat: the single-precision twin of SafeInt (value, offset, factor as
// floats; the number is (value - offset) / mult, a factor of 0 counting as 1).
//
// Nothing in the game's behaviour uses it at present; it exists so authored
// data and later features can hold masked fractions the same way. Arithmetic
// follows float rules (division by 0 gives infinity or not-a-number).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

class SafeFloat {
public:
    SafeFloat() = default;                              // zeroed record (reads 0)
    SafeFloat(float number);                            // NOLINT: implicit, freshly masked
    SafeFloat(float value, float offset, float mult);   // the three fields unchanged

    float Val();          // decoded; a factor of 0 is first stored as 1
    float Val() const;    // decoded without repairing the record
    void Val(float number);

    operator float() const { return Val(); }  // NOLINT: implicit, as for plain floats

    std::string ToString() const;  // "value:offset:mult", shortest round-trip decimal form
    // Three parts decode as (p0 - p1) / p2 with no special case for 0; one part
    // is the number itself; anything else fails and yields a masked 0.
    static bool TryParse(std::string_view text, SafeFloat& out);

    bool Equals(float other) const { return Val() == other; }
    bool Equals(const SafeFloat& other) const { return Val() == other.Val(); }
    template <class T>
    bool Equals(const T&) const { return false; }
    std::size_t GetHashCode() const;

    float value() const { return _value; }
    float offset() const { return _offset; }
    float mult() const { return _mult; }

    friend SafeFloat operator+(const SafeFloat& a, const SafeFloat& b) { return SafeFloat(a.Val() + b.Val()); }
    friend SafeFloat operator-(const SafeFloat& a, const SafeFloat& b) { return SafeFloat(a.Val() - b.Val()); }
    friend SafeFloat operator*(const SafeFloat& a, const SafeFloat& b) { return SafeFloat(a.Val() * b.Val()); }
    friend SafeFloat operator/(const SafeFloat& a, const SafeFloat& b) { return SafeFloat(a.Val() / b.Val()); }
    friend SafeFloat operator+(const SafeFloat& a, float b) { return SafeFloat(a.Val() + b); }
    friend SafeFloat operator-(const SafeFloat& a, float b) { return SafeFloat(a.Val() - b); }
    friend SafeFloat operator*(const SafeFloat& a, float b) { return SafeFloat(a.Val() * b); }
    friend SafeFloat operator/(const SafeFloat& a, float b) { return SafeFloat(a.Val() / b); }
    friend SafeFloat operator+(float a, const SafeFloat& b) { return SafeFloat(a + b.Val()); }
    friend SafeFloat operator-(float a, const SafeFloat& b) { return SafeFloat(a - b.Val()); }
    friend SafeFloat operator*(float a, const SafeFloat& b) { return SafeFloat(a * b.Val()); }
    friend SafeFloat operator/(float a, const SafeFloat& b) { return SafeFloat(a / b.Val()); }

    friend bool operator==(const SafeFloat& a, const SafeFloat& b) { return a.Val() == b.Val(); }
    friend bool operator==(const SafeFloat& a, float b) { return a.Val() == b; }

private:
    float _value = 0.0f;
    float _offset = 0.0f;
    float _mult = 0.0f;
};

// JSON form {"value", "offset", "mult"}; a missing member reads 0.
void to_json(nlohmann::json& j, const SafeFloat& s);
void from_json(const nlohmann::json& j, SafeFloat& s);

}  // namespace persistence
