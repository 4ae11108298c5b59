// Strict JSON member readers: kind and range checks for each field type.
#include "persistence/JsonRead.h"

#include <cmath>
#include <limits>

namespace persistence::json_read {
namespace {

// Being noreturn, it lets ReadInteger end a branch with this call and no return value.
[[noreturn]] void Mismatch(const nlohmann::json& j, std::string_view expected) {
    throw FormatError("expected " + std::string(expected) + ", found " + j.type_name());
}

// Integer members must be JSON integers (no fractions) within [lo, hi].
std::int64_t ReadInteger(const nlohmann::json& j, std::int64_t lo, std::int64_t hi) {
    std::int64_t n = 0;
    // Tested first because is_number_integer() is also true for unsigned numbers, and the parser
    // stores non-negative integers as unsigned. Values above the signed 64-bit range exist only in
    // this branch.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        // Must come before the cast, which would turn a huge value negative. The cast of `hi`
        // relies on callers passing a non-negative upper bound.
        if (u > static_cast<std::uint64_t>(hi)) throw FormatError(std::to_string(u) + " is out of range");
        n = static_cast<std::int64_t>(u);
    } else if (j.is_number_integer()) {
        n = j.get<std::int64_t>();
    } else {
        Mismatch(j, "an integer");
    }
    // Catches what the first branch cannot, such as -1 for a byte field.
    if (n < lo || n > hi) throw FormatError(std::to_string(n) + " is out of range");
    return n;
}

}  // namespace

nlohmann::json ParseDocument(std::string_view text, int maxDepth) {
    // Throws instead of returning false, since false would make the parser silently drop the value
    // and carry on.
    const auto limit = [maxDepth](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > maxDepth) throw FormatError("nested deeper than " + std::to_string(maxDepth) + " levels");
        return true;
    };
    return nlohmann::json::parse(text.begin(), text.end(), limit);
}

void RequireObject(const nlohmann::json& j, std::string_view what) {
    if (!j.is_object()) throw FormatError("expected " + std::string(what) + " as an object, found " + j.type_name());
}

// Numbers are not accepted as truth values: 0 and 1 throw.
void Read(const nlohmann::json& j, bool& out) {
    if (!j.is_boolean()) Mismatch(j, "true or false");
    out = j.get<bool>();
}

void Read(const nlohmann::json& j, std::int32_t& out) {
    out = static_cast<std::int32_t>(
        ReadInteger(j, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void Read(const nlohmann::json& j, std::int64_t& out) {
    out = ReadInteger(j, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

// The range check makes the narrowing lossless: 300 throws instead of wrapping to 44.
void Read(const nlohmann::json& j, std::uint8_t& out) { out = static_cast<std::uint8_t>(ReadInteger(j, 0, 255)); }

void Read(const nlohmann::json& j, double& out) {
    if (!j.is_number()) Mismatch(j, "a number");
    out = j.get<double>();
}

void Read(const nlohmann::json& j, float& out) {
    double d = 0;
    Read(j, d);
    // Checked while still a double, because narrowing an out-of-range value is undefined: 1e39 is
    // a valid double but exceeds the largest float.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        throw FormatError(std::to_string(d) + " is out of range");
    out = static_cast<float>(d);
}

void Read(const nlohmann::json& j, std::string& out) {
    if (j.is_null()) {
        out.clear();
        return;
    }
    if (!j.is_string()) Mismatch(j, "text");
    out = j.get<std::string>();
}

}  // namespace persistence::json_read
