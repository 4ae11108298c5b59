// Typed, checked reading of one JSON object of an authored file.
//
// The template and registry loaders read every object through a
// JsonFieldReader: each read names the field, checks its type and records a
// clear message (file, element, field, what was expected) instead of
// throwing. Finish() reports the fields nobody read, so a misspelt field is
// an error rather than a silent default. The reader never throws and never
// stops at the first mistake: all problems of a file are collected.
//
// Not a schema language: the loaders decide which fields exist.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Vector.h"

namespace ui {

class JsonFieldReader {
public:
    // `where` prefixes every message, e.g. "Window_Fade.json: node 'Root'".
    // When `object` is not a JSON object, that is reported at once and
    // every read answers its default.
    JsonFieldReader(const nlohmann::json& object, std::string where, std::vector<std::string>& errors);

    bool Has(const std::string& key) const;

    std::string String(const std::string& key, const std::string& fallback = {});
    // A string that must be present and not blank.
    std::string RequiredString(const std::string& key);
    bool Bool(const std::string& key, bool fallback);
    float Float(const std::string& key, float fallback);
    engine::Vector2 Vector2(const std::string& key, engine::Vector2 fallback);
    engine::Vector3 Vector3(const std::string& key, engine::Vector3 fallback);
    engine::Color Color(const std::string& key, engine::Color fallback);
    std::vector<std::string> StringList(const std::string& key);
    // The raw value of an object or array field (marked as read); none when
    // absent. A present value of another kind is reported.
    const nlohmann::json* Object(const std::string& key);
    const nlohmann::json* Array(const std::string& key);

    // Reports every field that no read asked for ("comment" is always
    // allowed: a note for authors).
    void Finish();

    const std::string& Where() const { return _where; }
    // Records an error about this object (prefixed with Where()).
    void Fail(const std::string& message);

private:
    const nlohmann::json* Field(const std::string& key);
    void WrongType(const std::string& key, const char* expected);
    std::optional<float> Number(const nlohmann::json& value) const;

    const nlohmann::json* _object = nullptr;
    std::string _where;
    std::vector<std::string>& _errors;
    std::set<std::string> _read;
};

// True when the text is empty or only white space.
bool IsBlank(const std::string& text);

}  // namespace ui
