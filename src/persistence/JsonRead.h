// Strict readers of JSON members into record fields, shared by the save-file
// readers and the authored-resource loaders.
//
// A missing member leaves the field at its default; a member of the wrong
// kind, a number that does not fit the field, or a fraction where an
// integer belongs throws json_read::FormatError naming the member's path
// (for example "_SaveLocations[0]: openCell[2]: 300 is out of range").
// JSON null reads as empty text for plain text fields and as "none" for
// optional fields. Nothing here writes JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace persistence::json_read {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole document; nesting deeper than `maxDepth` throws
// FormatError, malformed text throws nlohmann::json::parse_error.
nlohmann::json ParseDocument(std::string_view text, int maxDepth);

// Throws FormatError unless `j` is an object.
void RequireObject(const nlohmann::json& j, std::string_view what);

void Read(const nlohmann::json& j, bool& out);
void Read(const nlohmann::json& j, std::int32_t& out);
void Read(const nlohmann::json& j, std::int64_t& out);
void Read(const nlohmann::json& j, std::uint8_t& out);
void Read(const nlohmann::json& j, float& out);
void Read(const nlohmann::json& j, double& out);
void Read(const nlohmann::json& j, std::string& out);

// Enumerations are stored as their 32-bit integer values.
template <class E>
    requires std::is_enum_v<E>
void Read(const nlohmann::json& j, E& out) {
    std::int32_t n = 0;
    Read(j, n);
    out = static_cast<E>(n);
}

// Records: through their from_json.
template <class T>
    requires std::is_class_v<T>
void Read(const nlohmann::json& j, T& out) {
    from_json(j, out);
}

template <class T>
void Read(const nlohmann::json& j, std::optional<T>& out) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    T value{};
    Read(j, value);
    out = std::move(value);
}

template <class T>
void Read(const nlohmann::json& j, std::vector<T>& out);

// Reads member `key` of object `obj` into `out`; a missing member leaves
// `out` unchanged. Errors name the member.
template <class T>
void Field(const nlohmann::json& obj, std::string_view key, T& out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return;
    try {
        Read(*it, out);
    } catch (const FormatError& e) {
        throw FormatError(std::string(key) + (e.what()[0] == '[' ? "" : ": ") + e.what());
    }
}

template <class T>
void Read(const nlohmann::json& j, std::vector<T>& out) {
    if (!j.is_array()) throw FormatError(std::string("expected a list, found ") + j.type_name());
    out.clear();
    out.reserve(j.size());
    std::size_t index = 0;
    for (const auto& element : j) {
        try {
            T value{};
            Read(element, value);
            out.push_back(std::move(value));
        } catch (const FormatError& e) {
            throw FormatError("[" + std::to_string(index) + "]" + (e.what()[0] == '[' ? "" : ": ") + e.what());
        }
        ++index;
    }
}

}  // namespace persistence::json_read
