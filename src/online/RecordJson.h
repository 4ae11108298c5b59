// RecordJson: reading helpers for the records the cloud tree stores.
//
// The database keeps numbers as doubles and lists as objects keyed "0",
// "1", ... (it has no arrays), and some writers put integers as decimal
// text. These helpers read such values strictly: a value of the wrong kind
// throws RecordError naming the key, which the record readers turn into a
// logged refusal of the whole record. Used by the record files of this
// folder only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace online {

class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace record_json {

// The member `key` of `object`; throws when `object` is no object or lacks it.
const nlohmann::json& Member(const nlohmann::json& object, std::string_view key);
// A whole number (a number without fraction); throws otherwise.
std::int64_t Integer(const nlohmann::json& value, std::string_view key);
// A whole number given as a number or as decimal text.
std::int64_t IntegerOrText(const nlohmann::json& value, std::string_view key);
bool Boolean(const nlohmann::json& value, std::string_view key);
std::string String(const nlohmann::json& value, std::string_view key);
// A list: a JSON array, or an object keyed "0".."n-1" (the stored form).
std::vector<nlohmann::json> List(const nlohmann::json& value, std::string_view key);

}  // namespace record_json
}  // namespace online
