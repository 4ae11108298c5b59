// UserData and FireBaseData JSON forms.
#include "persistence/FireBaseData.h"
#include "persistence/JsonRead.h"
#include "persistence/UserData.h"

namespace persistence {

void to_json(nlohmann::json& j, const UserData& d) {
    // Each value is written as text, the counters included. The key spellings must stay equal to
    // those in from_json below, or a stored figure is lost on the way back.
    j = nlohmann::json{{"UserID", d.UserID},         {"Stars", d.Stars},       {"Coins", d.Coins},
                       {"FiftyFifty", d.FiftyFifty}, {"ExtraTry", d.ExtraTry}, {"Immunity", d.Immunity},
                       {"Energy", d.Energy}};
}

void from_json(const nlohmann::json& j, UserData& d) {
    json_read::RequireObject(j, "user data");
    // Without this reset, a figure whose key is absent could keep the previous player's value; now
    // it ends as empty text.
    d = UserData{};
    json_read::Field(j, "UserID", d.UserID);
    json_read::Field(j, "Stars", d.Stars);
    json_read::Field(j, "Coins", d.Coins);
    json_read::Field(j, "FiftyFifty", d.FiftyFifty);
    json_read::Field(j, "ExtraTry", d.ExtraTry);
    json_read::Field(j, "Immunity", d.Immunity);
    json_read::Field(j, "Energy", d.Energy);
}

void to_json(nlohmann::json& j, const FireBaseData& d) { j = nlohmann::json{{"gameId", d.gameId}, {"data", d.data}}; }

void from_json(const nlohmann::json& j, FireBaseData& d) {
    json_read::RequireObject(j, "a user record");
    // Clears both fields together, so an id from one record cannot stay paired with data from
    // another.
    d = FireBaseData{};
    json_read::Field(j, "gameId", d.gameId);
    json_read::Field(j, "data", d.data);
}

}  // namespace persistence
