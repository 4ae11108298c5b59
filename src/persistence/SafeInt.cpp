// SafeInt: masking, decoding, wrap-around arithmetic, text and JSON forms.
#include "persistence/SafeInt.h"

#include <charconv>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Random.h"
#include "persistence/JsonRead.h"

namespace persistence {
namespace {

// Two's-complement wrap of a 64-bit result into 32 bits (well defined:
// the conversions to unsigned and back are modular in C++20).
std::int32_t Wrap(std::int64_t x) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(x)); }

// Value 110, offset 10 and factor -20 give 100 / -20 = -5. The wrapping subtraction undoes a wrap
// made while masking, so decoding is exact whenever factor times number fits in 32 bits.
std::int32_t Decode(std::int32_t value, std::int32_t offset, std::int32_t mult) {
    const std::int32_t diff = Wrap(std::int64_t{value} - offset);
    const std::int32_t m = mult == 0 ? 1 : mult;
    return Wrap(std::int64_t{diff} / m);  // INT_MIN / -1 wraps back to INT_MIN
}

// Division by zero answers 0 instead of trapping; dividing in 64 bits lets INT_MIN / -1 wrap to
// INT_MIN.
std::int32_t Divide(std::int32_t a, std::int32_t b) { return b == 0 ? 0 : Wrap(std::int64_t{a} / b); }

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    // The result is a view into the caller's characters, valid only as long as they are.
    return s;
}

// Optional sign and decimal digits, surrounding white space allowed, within
// the 32-bit range.
bool ParseInt(std::string_view text, std::int32_t& out) {
    std::string_view s = Trim(text);
    // from_chars takes a minus but no plus, so the plus is removed here, and "+-5" is refused.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Trailing characters fail the parse even when valid digits came first, as in "12a".
    return ec == std::errc() && end == s.data() + s.size();
}

// Returns one part more than there are separators, keeping empty ones: "5" gives one part and
// "1:2:" gives three, the last empty.
std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

SafeInt::SafeInt(int number) : _mult(1) { Val(number); }

SafeInt::SafeInt(int value, int offset, int mult) : _value(value), _offset(offset), _mult(mult) {}

int SafeInt::Val() {
    // The repair is stored, so mult() and ToString report 1 afterwards; the const overload leaves
    // the 0 in place.
    if (_mult == 0) _mult = 1;
    return Decode(_value, _offset, _mult);
}

int SafeInt::Val() const { return Decode(_value, _offset, _mult); }

void SafeInt::Val(int number) {
    _offset = engine::Random::Range(-1000, 1000);
    const int sign = engine::Random::Value() > 0.5f ? 1 : -1;
    // The factor must not be 0, since the product would then lose the number.
    do {
        _mult = sign * engine::Random::Range(1, 100);
    } while (_mult == 0);
    // Computed in 64 bits so the product cannot overflow before the wrap. Offset 200, factor -3
    // and number 40 store 80, and (80 - 200) / -3 gives 40 back.
    _value = Wrap(std::int64_t{_offset} + std::int64_t{_mult} * number);
}

std::string SafeInt::ToString() const {
    return std::to_string(_value) + ":" + std::to_string(_offset) + ":" + std::to_string(_mult);
}

bool SafeInt::TryParse(std::string_view text, SafeInt& out) {
    const auto parts = Split(text, ':');
    std::int32_t number = 0;
    bool ok = false;
    if (parts.size() == 3) {
        std::int32_t v = 0, o = 0, m = 0;
        ok = ParseInt(parts[0], v) && ParseInt(parts[1], o) && ParseInt(parts[2], m);
        // Zero is tested here because Decode would treat it as 1: "7:2:0" must give 0, not 5.
        // "110:10:20" gives 5.
        if (ok) number = m == 0 ? 0 : Decode(v, o, m);
    } else if (parts.size() == 1) {
        ok = ParseInt(parts[0], number);
    }
    if (!ok) number = 0;
    out = SafeInt(number);
    return ok;
}

// Works on the decoded number, so two records that compare equal under different masks share a
// hash.
std::size_t SafeInt::GetHashCode() const { return std::hash<int>{}(Val()); }

// The operators decode both sides, compute in 64 bits and mask the wrapped result afresh;
// 2147483647 + 1 becomes -2147483648. The mixed int overloads also end up here.
SafeInt operator+(const SafeInt& a, const SafeInt& b) { return SafeInt(Wrap(std::int64_t{a.Val()} + b.Val())); }
SafeInt operator-(const SafeInt& a, const SafeInt& b) { return SafeInt(Wrap(std::int64_t{a.Val()} - b.Val())); }
SafeInt operator*(const SafeInt& a, const SafeInt& b) { return SafeInt(Wrap(std::int64_t{a.Val()} * b.Val())); }
SafeInt operator/(const SafeInt& a, const SafeInt& b) { return SafeInt(Divide(a.Val(), b.Val())); }

void to_json(nlohmann::json& j, const SafeInt& s) {
    // Writes the fields as they stand, so a factor of 0 that was never repaired is saved as 0.
    j = nlohmann::json{{"value", s.value()}, {"offset", s.offset()}, {"mult", s.mult()}};
}

void from_json(const nlohmann::json& j, SafeInt& s) {
    json_read::RequireObject(j, "SafeInt");
    std::int32_t value = 0, offset = 0, mult = 0;
    json_read::Field(j, "value", value);
    json_read::Field(j, "offset", offset);
    json_read::Field(j, "mult", mult);
    // Keeps the mask that was read instead of drawing a new one. An authored {"value": 250} has
    // offset and factor 0 and decodes to 250.
    s = SafeInt(value, offset, mult);
}

}  // namespace persistence
