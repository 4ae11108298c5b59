// LocationSettings JSON reading.
#include "persistence/LocationSettings.h"

#include "persistence/JsonRead.h"

namespace persistence {

// Resets the cell, so a missing _CellType reads as Cell and missing lists are empty. The number of
// _CellType is not checked against the enumerators.
void from_json(const nlohmann::json& j, Param& p) {
    json_read::RequireObject(j, "a cell");
    p = Param{};
    json_read::Field(j, "foldOut", p.foldOut);
    json_read::Field(j, "ID", p.ID);
    json_read::Field(j, "_CellType", p._CellType);
    json_read::Field(j, "sale", p.sale);
    json_read::Field(j, "reward", p.reward);
    json_read::Field(j, "OpenCells", p.OpenCells);
}

void from_json(const nlohmann::json& j, Locate& l) {
    json_read::RequireObject(j, "a location");
    l = Locate{};
    json_read::Field(j, "LocationID", l.LocationID);
    json_read::Field(j, "_Param", l._Param);
}

// Nested readers build the error path on the way out, for example "_Locates[0]: _Param[3]: sale:
// expected a list, found string".
void from_json(const nlohmann::json& j, LocationSettings& s) {
    json_read::RequireObject(j, "the map description");
    s = LocationSettings{};
    json_read::Field(j, "_Locates", s._Locates);
}

}  // namespace persistence
