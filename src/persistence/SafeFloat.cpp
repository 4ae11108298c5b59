// SafeFloat: masking, decoding, text and JSON forms.
#include "persistence/SafeFloat.h"

#include <array>
#include <charconv>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Random.h"
#include "persistence/JsonRead.h"

namespace persistence {
namespace {

// Keeps a float as a masked triple, value = number * mult + offset, and undoes that on reading.
// Assignment and parsing draw a new random mask, while the JSON reader restores the three fields
// as they were written. A factor of 0 divides as 1, so a zeroed record reads 0.
float Decode(float value, float offset, float mult) { return (value - offset) / (mult == 0.0f ? 1.0f : mult); }

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool ParseFloat(std::string_view text, float& out) {
    while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
    // from_chars rejects a leading plus, so it is removed by hand; the check after it keeps "+-5"
    // from passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up: "1.5x" stops at the x and fails.
    return ec == std::errc() && end == text.data() + text.size();
}

std::string FloatText(float f) {
    std::array<char, 32> buffer{};
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // float, whatever the locale.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), f);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

}  // namespace

SafeFloat::SafeFloat(float number) : _mult(1.0f) { Val(number); }

SafeFloat::SafeFloat(float value, float offset, float mult) : _value(value), _offset(offset), _mult(mult) {}

float SafeFloat::Val() {
    if (_mult == 0.0f) _mult = 1.0f;
    return Decode(_value, _offset, _mult);
}

float SafeFloat::Val() const { return Decode(_value, _offset, _mult); }

void SafeFloat::Val(float number) {
    _offset = engine::Random::Range(-1000.0f, 1000.0f);
    const float sign = engine::Random::Value() > 0.5f ? 1.0f : -1.0f;
    do {
        _mult = sign * engine::Random::Range(0.01f, 100.0f);
    } while (_mult == 0.0f);
    // With offset 100 and factor 2, the number 5 is stored as 110, and (110 - 100) / 2 gives 5
    // again.
    _value = _mult * number + _offset;
}

std::string SafeFloat::ToString() const {
    return FloatText(_value) + ":" + FloatText(_offset) + ":" + FloatText(_mult);
}

bool SafeFloat::TryParse(std::string_view text, SafeFloat& out) {
    std::vector<std::string_view> parts;
    for (;;) {
        // A text without a colon, even an empty one, yields exactly one part; ParseFloat then
        // rejects the empty one.
        const auto at = text.find(':');
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    float number = 0.0f;
    bool ok = false;
    if (parts.size() == 3) {
        float v = 0, o = 0, m = 0;
        ok = ParseFloat(parts[0], v) && ParseFloat(parts[1], o) && ParseFloat(parts[2], m);
        // "10:4:2" gives 3. Only this number is kept, as the mask in the text is replaced by a new
        // one below.
        if (ok) number = (v - o) / m;
    } else if (parts.size() == 1) {
        ok = ParseFloat(parts[0], number);
    }
    if (!ok) number = 0.0f;
    out = SafeFloat(number);
    return ok;
}

// Hashes the decoded number, so equal values under different masks hash alike, as operator==
// requires.
std::size_t SafeFloat::GetHashCode() const { return std::hash<float>{}(Val()); }

void to_json(nlohmann::json& j, const SafeFloat& s) {
    j = nlohmann::json{{"value", s.value()}, {"offset", s.offset()}, {"mult", s.mult()}};
}

void from_json(const nlohmann::json& j, SafeFloat& s) {
    json_read::RequireObject(j, "SafeFloat");
    float value = 0, offset = 0, mult = 0;
    json_read::Field(j, "value", value);
    json_read::Field(j, "offset", offset);
    json_read::Field(j, "mult", mult);
    // A lone {"value": 2.5} leaves the factor at 0, which decodes as 1, so it reads 2.5.
    s = SafeFloat(value, offset, mult);
}

}  // namespace persistence
