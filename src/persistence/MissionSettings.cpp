// MissionSettings JSON reading.
#include "persistence/MissionSettings.h"

#include "persistence/JsonRead.h"

namespace persistence {

// Empties the pool before reading "missions", so a reused object keeps no entries from an earlier
// load.
void from_json(const nlohmann::json& j, MissionSettings& s) {
    json_read::RequireObject(j, "the mission pool");
    s = MissionSettings{};
    json_read::Field(j, "missions", s.missions);
}

}  // namespace persistence
