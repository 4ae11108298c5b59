/*
 * Looks up the fields of one JSON object, converts them and appends each mistake to the caller's
 * list. The typed reads go through Field, which notes the key in _read, and Finish compares that
 * set with the object's keys, so it belongs after the last read. The reader keeps a pointer to the
 * object and a reference to the error list, so both must outlive it.
 */
#include "ui/JsonFieldReader.h"

#include <algorithm>
#include <cctype>

namespace ui {

// Every object may carry a note for authors; it is never read.
constexpr const char* kCommentField = "comment";

// Empty text counts as blank, since all_of is true for an empty range. The unsigned char parameter
// matters for non-ASCII text: isspace is undefined for negative values.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// For anything but an object _object stays null, and the reads then return defaults silently, so
// the mistake is reported once and not per field.
JsonFieldReader::JsonFieldReader(const nlohmann::json& object, std::string where, std::vector<std::string>& errors)
    : _where(std::move(where)), _errors(errors) {
    if (object.is_object()) _object = &object;
    else Fail(std::string("must be a JSON object, not ") + object.type_name());
}

void JsonFieldReader::Fail(const std::string& message) { _errors.push_back(_where + ": " + message); }

// Does not mark the key as read; Finish still reports a field that was only tested with Has.
bool JsonFieldReader::Has(const std::string& key) const { return _object != nullptr && _object->contains(key); }

const nlohmann::json* JsonFieldReader::Field(const std::string& key) {
    if (_object == nullptr) return nullptr;
    auto it = _object->find(key);
    if (it == _object->end()) return nullptr;
    // Marked before the type is checked, so a field of the wrong type is not reported again as
    // unknown.
    _read.insert(key);
    return &*it;
}

void JsonFieldReader::WrongType(const std::string& key, const char* expected) {
    Fail("field '" + key + "' must be " + expected);
}

// Authored sizes, positions and durations stay far below this; anything
// larger is a typo, and refusing it keeps the float conversion defined.
constexpr double kLargestNumber = 1.0e9;

std::optional<float> JsonFieldReader::Number(const nlohmann::json& value) const {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The limits themselves are accepted.
    if (!(number >= -kLargestNumber && number <= kLargestNumber)) return std::nullopt;
    return static_cast<float>(number);
}

std::string JsonFieldReader::String(const std::string& key, const std::string& fallback) {
    const nlohmann::json* value = Field(key);
    // An explicit null counts as absent here, as in Object and Array. Bool, Float, the vectors,
    // Color and StringList report it as a wrong type.
    if (value == nullptr || value->is_null()) return fallback;
    if (!value->is_string()) {
        WrongType(key, "a string");
        return fallback;
    }
    return value->get<std::string>();
}

std::string JsonFieldReader::RequiredString(const std::string& key) {
    if (_object != nullptr && !_object->contains(key)) {
        Fail("missing field '" + key + "'");
        return {};
    }
    std::string text = String(key);
    // The is_string test avoids a second message: for the value 5, String has already recorded the
    // wrong type and returned empty text.
    if (_object != nullptr && _object->at(key).is_string() && IsBlank(text)) Fail("field '" + key + "' is blank");
    return text;
}

bool JsonFieldReader::Bool(const std::string& key, bool fallback) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) {
        WrongType(key, "true or false");
        return fallback;
    }
    return value->get<bool>();
}

float JsonFieldReader::Float(const std::string& key, float fallback) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr) return fallback;
    auto number = Number(*value);
    if (!number) {
        WrongType(key, "a number (at most 1e9 in size)");
        return fallback;
    }
    return *number;
}

engine::Vector2 JsonFieldReader::Vector2(const std::string& key, engine::Vector2 fallback) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr) return fallback;
    // The size is checked before the entries are indexed. One bad entry rejects the whole value:
    // ["a", 2] gives the fallback, not a mix.
    if (!value->is_array() || value->size() != 2 || !Number((*value)[0]) || !Number((*value)[1])) {
        WrongType(key, "an array of two numbers");
        return fallback;
    }
    return {*Number((*value)[0]), *Number((*value)[1])};
}

engine::Vector3 JsonFieldReader::Vector3(const std::string& key, engine::Vector3 fallback) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr) return fallback;
    const bool ok = value->is_array() && value->size() == 3 &&
                    std::all_of(value->begin(), value->end(), [this](const nlohmann::json& v) { return Number(v).has_value(); });
    if (!ok) {
        WrongType(key, "an array of three numbers");
        return fallback;
    }
    return {*Number((*value)[0]), *Number((*value)[1]), *Number((*value)[2])};
}

engine::Color JsonFieldReader::Color(const std::string& key, engine::Color fallback) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr) return fallback;
    std::optional<engine::Color> color;
    // A value that is not a string and text that FromHex refuses both leave `color` empty and
    // share one message.
    if (value->is_string()) color = engine::Color::FromHex(value->get<std::string>());
    if (!color) {
        WrongType(key, "a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        return fallback;
    }
    return *color;
}

std::vector<std::string> JsonFieldReader::StringList(const std::string& key) {
    std::vector<std::string> list;
    const nlohmann::json* value = Field(key);
    if (value == nullptr) return list;
    if (!value->is_array()) {
        WrongType(key, "an array of strings");
        return list;
    }
    for (std::size_t i = 0; i < value->size(); ++i) {
        const nlohmann::json& entry = (*value)[i];
        if (!entry.is_string()) {
            // Only the bad entry is dropped: ["a", 5, "b"] gives "a" and "b" plus an error for
            // entry 1, so positions in the result can differ from the file.
            Fail("field '" + key + "' entry " + std::to_string(i) + " must be a string, not " + entry.type_name());
            continue;
        }
        list.push_back(entry.get<std::string>());
    }
    return list;
}

// The pointer leads into the caller's document and lives no longer than it. Fields inside the
// returned object are not tracked here; they need a reader of their own.
const nlohmann::json* JsonFieldReader::Object(const std::string& key) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr || value->is_null()) return nullptr;
    if (!value->is_object()) {
        WrongType(key, "a JSON object");
        return nullptr;
    }
    return value;
}

const nlohmann::json* JsonFieldReader::Array(const std::string& key) {
    const nlohmann::json* value = Field(key);
    if (value == nullptr || value->is_null()) return nullptr;
    if (!value->is_array()) {
        WrongType(key, "an array");
        return nullptr;
    }
    return value;
}

void JsonFieldReader::Finish() {
    if (_object == nullptr) return;
    // Looks at this object's own keys only, not at nested ones.
    for (const auto& [key, value] : _object->items())
        if (_read.count(key) == 0 && key != kCommentField) Fail("unknown field '" + key + "'");
}

}  // namespace ui
