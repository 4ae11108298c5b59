// SaveLocation: one opened location and the indexes of its bought cells,
// in buying order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

struct SaveLocation {
    std::string LocationID;
    std::vector<std::uint8_t> openCell;
};

void to_json(nlohmann::json& j, const SaveLocation& l);
void from_json(const nlohmann::json& j, SaveLocation& l);

}  // namespace persistence
