// StarsCatcherSettings JSON reading.
#include "persistence/StarsCatcherSettings.h"

#include "persistence/JsonRead.h"

namespace persistence {

void from_json(const nlohmann::json& j, ImprovementSetting& s) {
    json_read::RequireObject(j, "an upgrade step");
    // Resetting first means a reused target keeps nothing from an earlier step when a key is left
    // out.
    s = ImprovementSetting{};
    json_read::Field(j, "price", s.price);
    json_read::Field(j, "Improvement", s.Improvement);
}

void from_json(const nlohmann::json& j, StarsCatcherContainer& c) {
    json_read::RequireObject(j, "an upgrade list");
    c = StarsCatcherContainer{};
    json_read::Field(j, "_StarsCatcher", c._StarsCatcher);
    json_read::Field(j, "improvement", c.improvement);
}

void from_json(const nlohmann::json& j, MainContainer& c) {
    json_read::RequireObject(j, "the star-catcher container");
    // The fresh container brings back the defaults, so omitted keys give 10 trophies and a 2 hour
    // period whatever c held before.
    c = MainContainer{};
    json_read::Field(j, "MainTrophies", c.MainTrophies);
    json_read::Field(j, "StarscatcherDefaultTimer", c.StarscatcherDefaultTimer);
    // Order in this array carries meaning: element 0 holds multiplier steps and element 1 duration
    // steps, the reverse of the StarsCatcherImprovement numbers.
    json_read::Field(j, "_Containers", c._Containers);
}

void from_json(const nlohmann::json& j, StarsCatcherSettings& s) {
    json_read::RequireObject(j, "the star-catcher settings");
    s = StarsCatcherSettings{};
    json_read::Field(j, "Containers", s.Containers);
}

}  // namespace persistence
