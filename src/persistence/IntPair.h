// IntPair: a pair of 32-bit integers (x, y), used as a minimum/maximum range
// in rewards, missions and mission targets. JSON form {"x": .., "y": ..}.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

struct IntPair {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const IntPair&, const IntPair&) = default;
};

void to_json(nlohmann::json& j, const IntPair& p);
void from_json(const nlohmann::json& j, IntPair& p);

}  // namespace persistence
