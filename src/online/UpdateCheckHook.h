// UpdateCheckHook: where the configuration read of the update check
// reports (GameConfig/<field>): SetData with the value read, ChangeStatus
// when there is nothing to read or the read failed. Installed on
// FireBaseController by the update check; an empty member is skipped.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

namespace online {

struct UpdateCheckHook {
    std::function<void(const nlohmann::json& value)> SetData;
    std::function<void()> ChangeStatus;
};

}  // namespace online
