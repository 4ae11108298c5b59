// RecordJson: strict readers of stored values (see RecordJson.h).
#include "online/RecordJson.h"

#include <charconv>
#include <cmath>

namespace online::record_json {

namespace {

// Reads stored JSON values strictly and throws a RecordError naming the key as soon as a value
// does not fit. Member fetches a field, the typed readers check and convert it, and List evens out
// the two forms a list can have. The key passed to a typed reader serves the error text only.
[[noreturn]] void Fail(std::string_view key, std::string_view what) {
    throw RecordError("\"" + std::string(key) + "\": " + std::string(what));
}

}  // namespace

const nlohmann::json& Member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) Fail(key, "the record is not an object");
    const auto it = object.find(key);
    if (it == object.end()) Fail(key, "missing");
    return *it;
}

std::int64_t Integer(const nlohmann::json& value, std::string_view key) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        constexpr double kLimit = 9'007'199'254'740'992.0;  // 2^53: exact in a double
        // Accepts 3.0 as 3 and refuses 3.5. The finite test comes first because the truncation
        // test alone would let infinity through, and the limit keeps the cast in range.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kLimit) return static_cast<std::int64_t>(d);
    }
    Fail(key, "not a whole number");
}

std::int64_t IntegerOrText(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) return Integer(value, key);
    const std::string& text = value.get_ref<const std::string&>();
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be used up: "12" gives 12 and "-4" gives -4, while "12a" stops early and
    // " 12" or "+12" does not parse at all.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) Fail(key, "not a decimal number");
    return parsed;
}

bool Boolean(const nlohmann::json& value, std::string_view key) {
    if (!value.is_boolean()) Fail(key, "not a boolean");
    return value.get<bool>();
}

std::string String(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) Fail(key, "not a string");
    return value.get<std::string>();
}

std::vector<nlohmann::json> List(const nlohmann::json& value, std::string_view key) {
    if (value.is_array()) return {value.begin(), value.end()};
    if (!value.is_object()) Fail(key, "not a list");
    // The object's size fixes the length, and each key then has to name a slot below it.
    std::vector<nlohmann::json> items(value.size());
    for (const auto& [index, item] : value.items()) {
        std::size_t at = 0;
        const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), at);
        // Keys are distinct and leading zeros are refused, so "1" and "01" cannot claim the same
        // slot. With n keys all below n, each slot is filled once: {"0", "2"} has size 2, and
        // index 2 fails.
        if (ec != std::errc() || end != index.data() + index.size() || at >= items.size() ||
            (index.size() > 1 && index[0] == '0'))
            Fail(key, "list index \"" + index + "\" out of order");
        items[at] = item;
    }
    return items;
}

}  // namespace online::record_json
