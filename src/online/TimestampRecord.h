// TimestampRecord: the clock probe stored at Users/<uid>/Timestamp.
//
// The game writes {"date": device seconds, "created": the server-time
// placeholder} and reads it back at once; the database has replaced the
// placeholder by its own write time in milliseconds. Used by FireBaseCore.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace online {

struct TimestampRecord {
    std::int64_t date = 0;     // device wall clock, whole seconds since 1970 (as UTC)
    std::int64_t created = 0;  // server write time, milliseconds since 1970 UTC (read form)

    // The written form: "created" is the server-time placeholder.
    [[nodiscard]] static nlohmann::json WriteForm(std::int64_t date);
    // The read-back form; throws RecordError when "date" or "created" is
    // missing or not a whole number.
    static TimestampRecord FromJson(const nlohmann::json& json);
};

}  // namespace online
