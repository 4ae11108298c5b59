// StarsCatcherSettings: the authored star-catcher settings (resource
// "StarsCatcherSettings"): trophies that fill the gauge, the default period
// and the upgrade steps (element 0: multiplier steps, element 1: duration
// steps). Held by Misc; the missions window reads it; never written.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

enum class StarsCatcherImprovement : std::int32_t { Duration = 0, Multiplier = 1 };

struct ImprovementSetting {
    float price = 0.0f;        // coins to reach this step
    float Improvement = 0.0f;  // multiplier, or factor of the default period
};

struct StarsCatcherContainer {
    StarsCatcherImprovement _StarsCatcher = StarsCatcherImprovement::Duration;  // descriptive only
    std::vector<ImprovementSetting> improvement;
};

struct MainContainer {
    float MainTrophies = 10.0f;                 // 10 when the resource omits it
    std::int32_t StarscatcherDefaultTimer = 2;  // hours; 2 when omitted
    std::vector<StarsCatcherContainer> _Containers;
};

struct StarsCatcherSettings {
    MainContainer Containers;
};

void from_json(const nlohmann::json& j, ImprovementSetting& s);
void from_json(const nlohmann::json& j, StarsCatcherContainer& c);
void from_json(const nlohmann::json& j, MainContainer& c);
void from_json(const nlohmann::json& j, StarsCatcherSettings& s);

}  // namespace persistence
