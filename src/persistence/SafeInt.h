// SafeInt: an integer kept in masked form (value, offset, factor), so the
// plain number never sits in memory, in the save file or in authored data.
//
// Used for every currency and bonus count of the game state and for the
// amounts and prices of the catalogue. Every assignment draws a fresh mask
// from the engine's shared random generator. The number stands for
// (value - offset) / mult in 32-bit arithmetic (truncating division); a
// factor of 0 counts as 1 and is repaired to 1 when the value is read, so a
// zeroed record reads 0 and an authored {value: n} reads n.
//
// Arithmetic wraps around at 32 bits (computed in 64 bits and wrapped, never
// signed overflow). Exact decoding holds for magnitudes up to 21,691,754;
// larger numbers are outside the model. There is no integrity check: an
// altered record simply decodes to another number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

class SafeInt {
public:
    SafeInt() = default;                        // zeroed record (reads 0)
    SafeInt(int number);                        // NOLINT: implicit, a freshly masked record
    SafeInt(int value, int offset, int mult);   // the three fields unchanged

    // The decoded value; a factor of 0 is first stored as 1.
    int Val();
    // The decoded value without repairing the record (a factor of 0 counts as 1).
    int Val() const;
    // Masks `number` afresh.
    void Val(int number);

    operator int() const { return Val(); }  // NOLINT: implicit, as for plain ints

    // "value:offset:mult".
    std::string ToString() const;
    // Parses "v:o:m" (decoded, 0 when m is 0) or a single integer; on success
    // `out` holds the number, on failure a masked 0. Either way `out` gets a
    // fresh mask. White space around each part is allowed.
    static bool TryParse(std::string_view text, SafeInt& out);

    // Equals(object): an int compares with the decoded value, a SafeInt by
    // decoded value; other types never compare equal.
    bool Equals(int other) const { return Val() == other; }
    bool Equals(const SafeInt& other) const { return Val() == other.Val(); }
    template <class T>
    bool Equals(const T&) const { return false; }
    std::size_t GetHashCode() const;

    std::int32_t value() const { return _value; }
    std::int32_t offset() const { return _offset; }
    std::int32_t mult() const { return _mult; }

    friend SafeInt operator+(const SafeInt& a, const SafeInt& b);
    friend SafeInt operator-(const SafeInt& a, const SafeInt& b);
    friend SafeInt operator*(const SafeInt& a, const SafeInt& b);
    friend SafeInt operator/(const SafeInt& a, const SafeInt& b);
    friend SafeInt operator+(const SafeInt& a, int b) { return a + SafeInt(b, 0, 1); }
    friend SafeInt operator-(const SafeInt& a, int b) { return a - SafeInt(b, 0, 1); }
    friend SafeInt operator*(const SafeInt& a, int b) { return a * SafeInt(b, 0, 1); }
    friend SafeInt operator/(const SafeInt& a, int b) { return a / SafeInt(b, 0, 1); }
    friend SafeInt operator+(int a, const SafeInt& b) { return SafeInt(a, 0, 1) + b; }
    friend SafeInt operator-(int a, const SafeInt& b) { return SafeInt(a, 0, 1) - b; }
    friend SafeInt operator*(int a, const SafeInt& b) { return SafeInt(a, 0, 1) * b; }
    friend SafeInt operator/(int a, const SafeInt& b) { return SafeInt(a, 0, 1) / b; }

    friend bool operator==(const SafeInt& a, const SafeInt& b) { return a.Val() == b.Val(); }
    friend bool operator==(const SafeInt& a, int b) { return a.Val() == b; }

private:
    std::int32_t _value = 0;
    std::int32_t _offset = 0;
    std::int32_t _mult = 0;
};

// Authored and saved JSON form: {"value": v, "offset": o, "mult": m}; a
// missing member reads 0. A member that is not a 32-bit integer throws.
void to_json(nlohmann::json& j, const SafeInt& s);
void from_json(const nlohmann::json& j, SafeInt& s);

}  // namespace persistence

template <>
struct std::hash<persistence::SafeInt> {
    std::size_t operator()(const persistence::SafeInt& s) const noexcept { return s.GetHashCode(); }
};
