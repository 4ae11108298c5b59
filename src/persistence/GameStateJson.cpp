// The general JSON form of the game state and its nested records: the
// layout of "backup.json" (nlohmann's to_json/from_json, keys sorted by the
// library, written indented by GameStateJson). "State.json" has a writer
// and reader of its own (GameStateText), so a fault here cannot spoil both.
#include <nlohmann/json.hpp>

#include "persistence/GameState.h"
#include "persistence/GameStateJson.h"
#include "persistence/JsonRead.h"

namespace persistence {
namespace {

// Turns the game state and its nested records into one JSON document and back.
// GameStateJson::Write starts at the GameState overload of to_json, which reaches the nested
// records through nlohmann's lookup of their own overloads; Read parses the text and takes the
// same route through from_json. Writers and readers are matched by key text alone, so a key has to
// be spelled the same in both. Readers first put the target into a default state and then
// overwrite it field by field, which is what gives missing keys their values.
template <class T>
nlohmann::json Optional(const std::optional<T>& value) {
    // An absent value is written as null and an empty string as "", so the two stay distinct in
    // the file. Both branches build a json value to give the conditional one type, and the
    // parentheses matter: braces could wrap the value in an array.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// nlohmann makes an object of a braced list when each element is a pair that starts with a string;
// an entry of another shape would turn the whole list into an array.
void to_json(nlohmann::json& j, const TargetsContainer& t) { j = nlohmann::json{{"Target", t.Target}, {"Step", t.Step}}; }

void from_json(const nlohmann::json& j, TargetsContainer& t) {
    json_read::RequireObject(j, "a target range");
    // Starting from a fresh value keeps old contents of the target from showing through where a
    // key is missing.
    t = TargetsContainer{};
    json_read::Field(j, "Target", t.Target);
    json_read::Field(j, "Step", t.Step);
}

// A new mission member needs an entry here and a Field line with the same key in the reader below.
// With one of them forgotten, the member falls back to its default after a round trip, without an
// error.
void to_json(nlohmann::json& j, const SaveMission& m) {
    j = nlohmann::json{{"_MissionType", static_cast<std::int32_t>(m._MissionType)},
                       {"LocalizeID", m.LocalizeID},
                       {"RestoreTime", m.RestoreTime},
                       {"Targets", m.Targets},
                       {"MinMax", m.MinMax},
                       {"TroffeiMinMax", m.TroffeiMinMax},
                       {"Step", m.Step},
                       {"CurrentCount", m.CurrentCount},
                       {"isGive", m.isGive},
                       {"_CorrectType", m._CorrectType},
                       {"_MissionsBonus", m._MissionsBonus},
                       {"_collectType", m._collectType},
                       {"_quizStatus", m._quizStatus},
                       {"rewards", m.rewards},
                       {"Name", m.Name},
                       {"Trophies", m.Trophies},
                       {"_localizeParams", m._localizeParams},
                       {"Index", m.Index},
                       {"isView", m.isView}};
}

// Resets the mission and then reads the keys by name, so their order in the file does not matter.
// A failure partway leaves the mission partly filled, so a caller should not use it after an
// exception.
void from_json(const nlohmann::json& j, SaveMission& m) {
    json_read::RequireObject(j, "a mission");
    m = SaveMission{};
    json_read::Field(j, "_MissionType", m._MissionType);
    json_read::Field(j, "LocalizeID", m.LocalizeID);
    json_read::Field(j, "RestoreTime", m.RestoreTime);
    json_read::Field(j, "Targets", m.Targets);
    json_read::Field(j, "MinMax", m.MinMax);
    json_read::Field(j, "TroffeiMinMax", m.TroffeiMinMax);
    json_read::Field(j, "Step", m.Step);
    json_read::Field(j, "CurrentCount", m.CurrentCount);
    json_read::Field(j, "isGive", m.isGive);
    json_read::Field(j, "_CorrectType", m._CorrectType);
    json_read::Field(j, "_MissionsBonus", m._MissionsBonus);
    json_read::Field(j, "_collectType", m._collectType);
    json_read::Field(j, "_quizStatus", m._quizStatus);
    json_read::Field(j, "rewards", m.rewards);
    json_read::Field(j, "Name", m.Name);
    json_read::Field(j, "Trophies", m.Trophies);
    json_read::Field(j, "_localizeParams", m._localizeParams);
    json_read::Field(j, "Index", m.Index);
    json_read::Field(j, "isView", m.isView);
}

// "LastNimber" is the stored spelling and has to stay as it is for existing files to be read.
void to_json(nlohmann::json& j, const UserMissions& m) {
    j = nlohmann::json{
        {"EndTime", m.EndTime}, {"useTimer", m.useTimer}, {"LastNimber", m.LastNimber}, {"_Missions", m._Missions}};
}

void from_json(const nlohmann::json& j, UserMissions& m) {
    json_read::RequireObject(j, "the missions");
    m = UserMissions{};
    json_read::Field(j, "EndTime", m.EndTime);
    json_read::Field(j, "useTimer", m.useTimer);
    json_read::Field(j, "LastNimber", m.LastNimber);
    json_read::Field(j, "_Missions", m._Missions);
}

void to_json(nlohmann::json& j, const UserDuelTask& t) {
    // Stored as the enum's number: a GamesCount task is written as 4, so the numbers must stay
    // fixed while the enumerators may be renamed.
    j = nlohmann::json{{"_DuelTypeTask", static_cast<std::int32_t>(t._DuelTypeTask)},
                       {"isStart", t.isStart},
                       {"Count", t.Count},
                       {"CurrentCount", t.CurrentCount},
                       {"StartTime", t.StartTime},
                       {"EndTime", t.EndTime},
                       {"PreviusResult", t.PreviusResult},
                       {"_duelReward", t._duelReward}};
}

void from_json(const nlohmann::json& j, UserDuelTask& t) {
    json_read::RequireObject(j, "a duel task");
    // Clears the previous task, so progress such as CurrentCount cannot carry over from it when
    // the key is missing.
    t = UserDuelTask{};
    json_read::Field(j, "_DuelTypeTask", t._DuelTypeTask);
    json_read::Field(j, "isStart", t.isStart);
    json_read::Field(j, "Count", t.Count);
    json_read::Field(j, "CurrentCount", t.CurrentCount);
    json_read::Field(j, "StartTime", t.StartTime);
    json_read::Field(j, "EndTime", t.EndTime);
    json_read::Field(j, "PreviusResult", t.PreviusResult);
    json_read::Field(j, "_duelReward", t._duelReward);
}

// The cell progress of one location; GameState stores these records under "_SaveLocations".
void to_json(nlohmann::json& j, const SaveLocation& l) {
    j = nlohmann::json{{"LocationID", l.LocationID}, {"openCell", l.openCell}};
}

void from_json(const nlohmann::json& j, SaveLocation& l) {
    json_read::RequireObject(j, "a location");
    l = SaveLocation{};
    json_read::Field(j, "LocationID", l.LocationID);
    json_read::Field(j, "openCell", l.openCell);
}

void to_json(nlohmann::json& j, const GameState& s) {
    // Drops whatever j held before, so the document contains just the keys set below.
    j = nlohmann::json::object();
    j["LastWindow"] = Optional(s.LastWindow);
    j["saveOpenLastCell"] = Optional(s.saveOpenLastCell);
    j["Sound"] = s.Sound;
    j["SoundSFX"] = s.SoundSFX;
    j["FacebookID"] = s.FacebookID;
    // For the counters null and "" differ in meaning: a new record holds an empty text, while null
    // counts as a broken record. Writing null keeps that state visible to a later load instead of
    // hiding it.
    j["Stars"] = Optional(s.Stars);
    j["Coins"] = Optional(s.Coins);
    j["FiftyFifty"] = Optional(s.FiftyFifty);
    j["SaveLanguage"] = Optional(s.SaveLanguage);
    j["Immunity"] = Optional(s.Immunity);
    j["Key"] = Optional(s.Key);
    j["ImmunityOpen"] = s.ImmunityOpen;
    j["ExtraTryOpen"] = s.ExtraTryOpen;
    j["FiftyFiftyOpen"] = s.FiftyFiftyOpen;
    j["isFirstLoad"] = s.isFirstLoad;
    j["Energy"] = Optional(s.Energy);
    j["EnergyDate"] = s.EnergyDate;
    // Written as a number, for example 1 for Facebook.
    j["_LoginType"] = static_cast<std::int32_t>(s._LoginType);
    j["TutorialStep"] = s.TutorialStep;
    j["TutorialComplete"] = s.TutorialComplete;
    j["_SaveLocations"] = s._SaveLocations;
    j["quizCounter"] = s.quizCounter;
    j["OfferOpenLocation"] = s.OfferOpenLocation;
    j["Frames"] = s.Frames;
    j["CurrentFrame"] = s.CurrentFrame;
    j["IsLinkGoogleStore"] = s.IsLinkGoogleStore;
    j["IsLinkAppStore"] = s.IsLinkAppStore;
    j["EnergyBonus"] = s.EnergyBonus;
    j["Policy"] = s.Policy;
    j["RateDate"] = s.RateDate;
    j["FirstDate"] = s.FirstDate;
    j["RateCount"] = s.RateCount;
    j["RateComplete"] = s.RateComplete;
    // No current task is written as null rather than as a task with default values, so a reader
    // can tell the two apart.
    j["_CurrentTask"] = Optional(s._CurrentTask);
    j["DuelWins"] = s.DuelWins;
    j["isFreeAD"] = s.isFreeAD;
    j["UserMissions"] = Optional(s.UserMissions);
    j["Trophies"] = s.Trophies;
    j["UpgradeDurationIndex"] = s.UpgradeDurationIndex;
    j["UpgradeMultiplierIndex"] = s.UpgradeMultiplierIndex;
    j["TimerMultiplierStars"] = s.TimerMultiplierStars;
    j["MissionComplete"] = s.MissionComplete;
    j["ExtraTry"] = s.ExtraTry;
    // An unset offer timer is written as the number -1, not as null; these fields are plain
    // integers.
    j["OfferKingTimer"] = s.OfferKingTimer;
    j["OfferHelloweenStartTimer"] = s.OfferHelloweenStartTimer;
    j["OfferHelloweenEndTimer"] = s.OfferHelloweenEndTimer;
    j["OfferHelloweenSaleEndTimer"] = s.OfferHelloweenSaleEndTimer;
    j["GetDefaulAvatarIndex"] = s.GetDefaulAvatarIndex;
    j["MissionTutorial"] = s.MissionTutorial;
    j["AdsView"] = s.AdsView;
    j["ActivateStarsCatcher"] = s.ActivateStarsCatcher;
    j["OfferBlackFridaySaleEndTimer"] = s.OfferBlackFridaySaleEndTimer;
    j["TrophyMultiplier"] = s.TrophyMultiplier;
    j["OwnedOffers"] = s.OwnedOffers;
}

// Fills a complete record from an object that may lack keys. Given "{}", the result is a new
// record: Sound is true, OfferKingTimer is -1, the counters are empty texts and both dates are the
// current time.
void from_json(const nlohmann::json& j, GameState& s) {
    json_read::RequireObject(j, "the game state");
    // NewRecord instead of GameState{}, because the plain defaults leave RateDate and FirstDate at
    // 0. It reads the clock, so loading a file without these keys at two different times gives
    // different dates.
    s = GameState::NewRecord();
    json_read::Field(j, "LastWindow", s.LastWindow);
    json_read::Field(j, "saveOpenLastCell", s.saveOpenLastCell);
    json_read::Field(j, "Sound", s.Sound);
    json_read::Field(j, "SoundSFX", s.SoundSFX);
    json_read::Field(j, "FacebookID", s.FacebookID);
    // The base already holds an empty text here, so a missing counter key does not by itself
    // produce the absent value that marks a broken record.
    json_read::Field(j, "Stars", s.Stars);
    json_read::Field(j, "Coins", s.Coins);
    json_read::Field(j, "FiftyFifty", s.FiftyFifty);
    json_read::Field(j, "SaveLanguage", s.SaveLanguage);
    json_read::Field(j, "Immunity", s.Immunity);
    json_read::Field(j, "Key", s.Key);
    json_read::Field(j, "ImmunityOpen", s.ImmunityOpen);
    json_read::Field(j, "ExtraTryOpen", s.ExtraTryOpen);
    json_read::Field(j, "FiftyFiftyOpen", s.FiftyFiftyOpen);
    json_read::Field(j, "isFirstLoad", s.isFirstLoad);
    json_read::Field(j, "Energy", s.Energy);
    json_read::Field(j, "EnergyDate", s.EnergyDate);
    json_read::Field(j, "_LoginType", s._LoginType);
    json_read::Field(j, "TutorialStep", s.TutorialStep);
    json_read::Field(j, "TutorialComplete", s.TutorialComplete);
    json_read::Field(j, "_SaveLocations", s._SaveLocations);
    json_read::Field(j, "quizCounter", s.quizCounter);
    json_read::Field(j, "OfferOpenLocation", s.OfferOpenLocation);
    json_read::Field(j, "Frames", s.Frames);
    json_read::Field(j, "CurrentFrame", s.CurrentFrame);
    json_read::Field(j, "IsLinkGoogleStore", s.IsLinkGoogleStore);
    json_read::Field(j, "IsLinkAppStore", s.IsLinkAppStore);
    json_read::Field(j, "EnergyBonus", s.EnergyBonus);
    json_read::Field(j, "Policy", s.Policy);
    // The two dates fall back separately: a file with FirstDate but no RateDate keeps the first
    // and gets the time of loading for the second.
    json_read::Field(j, "RateDate", s.RateDate);
    json_read::Field(j, "FirstDate", s.FirstDate);
    json_read::Field(j, "RateCount", s.RateCount);
    json_read::Field(j, "RateComplete", s.RateComplete);
    json_read::Field(j, "_CurrentTask", s._CurrentTask);
    json_read::Field(j, "DuelWins", s.DuelWins);
    // Defaults to true, unlike most flags here, so a file without the key reads as true.
    json_read::Field(j, "isFreeAD", s.isFreeAD);
    json_read::Field(j, "UserMissions", s.UserMissions);
    json_read::Field(j, "Trophies", s.Trophies);
    json_read::Field(j, "UpgradeDurationIndex", s.UpgradeDurationIndex);
    json_read::Field(j, "UpgradeMultiplierIndex", s.UpgradeMultiplierIndex);
    json_read::Field(j, "TimerMultiplierStars", s.TimerMultiplierStars);
    json_read::Field(j, "MissionComplete", s.MissionComplete);
    json_read::Field(j, "ExtraTry", s.ExtraTry);
    // A missing timer stays at -1, meaning unset; 0 would be a real unix time.
    json_read::Field(j, "OfferKingTimer", s.OfferKingTimer);
    json_read::Field(j, "OfferHelloweenStartTimer", s.OfferHelloweenStartTimer);
    json_read::Field(j, "OfferHelloweenEndTimer", s.OfferHelloweenEndTimer);
    json_read::Field(j, "OfferHelloweenSaleEndTimer", s.OfferHelloweenSaleEndTimer);
    json_read::Field(j, "GetDefaulAvatarIndex", s.GetDefaulAvatarIndex);
    json_read::Field(j, "MissionTutorial", s.MissionTutorial);
    json_read::Field(j, "AdsView", s.AdsView);
    json_read::Field(j, "ActivateStarsCatcher", s.ActivateStarsCatcher);
    json_read::Field(j, "OfferBlackFridaySaleEndTimer", s.OfferBlackFridaySaleEndTimer);
    json_read::Field(j, "TrophyMultiplier", s.TrophyMultiplier);
    json_read::Field(j, "OwnedOffers", s.OwnedOffers);
}

std::string GameStateJson::Write(const GameState& state) {
    // Initialised with = rather than braces, which could wrap the state in a one-element array.
    const nlohmann::json document = state;
    // Indents by two spaces and leaves non-ASCII text as UTF-8 instead of escaping it. With the
    // replace handler an invalid byte in a string becomes U+FFFD; the default handler would throw,
    // and one damaged text would then prevent the whole backup from being written.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

GameState GameStateJson::Read(std::string_view text) {
    // get() default-constructs a GameState and passes it to from_json above, which swaps in
    // NewRecord before reading. Exceptions from parsing or conversion are not caught here, so the
    // caller has to handle an unreadable backup.
    return json_read::ParseDocument(text, MaxDepth).get<GameState>();
}

}  // namespace persistence
