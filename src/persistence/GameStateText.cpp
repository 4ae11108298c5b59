// GameStateText: the hand-walked compact form of "State.json".
//
// [SECTION] writer: a tiny append-only JSON emitter and one Write function
//           per record, members in field order.
// [SECTION] reader: one Read function per record over the parsed document.
#include "persistence/GameStateText.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "persistence/JsonRead.h"

namespace persistence {
namespace {

// ---- [SECTION] writer -------------------------------------------------------

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    // The unsigned cast matters where char is signed: a byte of 0x80 or more would turn negative,
    // pass the next test and be taken for ASCII.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) return 1;
    // The high bits of the lead byte give the sequence length, and its low bits are the top of the
    // code point. For C3 A9, n is 2 and cp starts at 3; the loop below then makes (3 << 6) | 0x29
    // = 0xE9. A continuation byte in lead position matches none of the patterns and counts as
    // invalid.
    if ((b0 & 0xE0) == 0xC0) { n = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; cp = b0 & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is refused here, before the loop can index past
    // it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Continuation bytes must have the form 10xxxxxx; anything else means the sequence was
        // broken off.
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point that needs n bytes, indexed by n; the first two entries only fill the
    // index, since n is 2 to 4 here. This refuses overlong forms: C0 80 decodes to 0, which is
    // below 0x80.
    static constexpr std::array<std::uint32_t, 5> minimum{0, 0, 0x80, 0x800, 0x10000};
    // Surrogate values and numbers above 0x10FFFF are not Unicode characters, so their bytes count
    // as invalid even when the bit patterns are well formed.
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Append-only writer that tracks commas but not structure: the caller must balance Begin and End
// calls, follow each Key with exactly one value and call Element before each array value. The
// value methods add no comma themselves. One _first flag serves all nesting levels, because a
// container that has just closed is itself a member of its parent, so the parent can no longer be
// empty.
class Emitter {
public:
    explicit Emitter(std::size_t reserve) { _out.reserve(reserve); }

    void BeginObject() { _out += '{'; _first = true; }
    // Clearing _first makes the next sibling in the parent take a comma, even when the object just
    // closed was empty.
    void EndObject() { _out += '}'; _first = false; }
    void BeginArray() { _out += '['; _first = true; }
    void EndArray() { _out += ']'; _first = false; }

    // The comma goes in front of the key and never after a value, so no trailing comma can appear.
    // Writing x and y gives {"x":1,"y":2}: the first Key finds _first set and only clears it, the
    // second adds the comma.
    void Key(std::string_view key) {
        Separate();
        Text(key);
        _out += ':';
    }
    // Starts the next element of an array.
    void Element() { Separate(); }

    void Null() { _out += "null"; }
    void Bool(bool b) { _out += b ? "true" : "false"; }
    // std::to_chars ignores the locale and writes no terminator, hence the append up to the
    // returned end. The longest 64-bit value has 20 characters with its sign, so the buffer of 24
    // is enough and the error code needs no check.
    void Int(std::int64_t n) {
        std::array<char, 24> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n).ptr;
        _out.append(buffer.data(), end);
    }
    // Writes a quoted JSON string, moving one UTF-8 sequence at a time, so the output is valid
    // UTF-8 whatever bytes come in.
    void Text(std::string_view s) {
        _out += '"';
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = Utf8Length(s, i);
            // Only one byte is skipped after a bad sequence, so that reading can pick up again at
            // the very next byte. A lone FF between two letters costs one replacement; a
            // three-byte character cut to E2 82 gives two. The replacement is written as an ASCII
            // escape.
            if (n == 0) {
                _out += "\\ufffd";
                ++i;
                continue;
            }
            // Only single-byte characters can need escaping; longer sequences are copied
            // unchanged.
            if (n == 1) Escape(s[i]);
            else _out.append(s, i, n);
            i += n;
        }
        _out += '"';
    }
    // Keeps absent and empty apart: no value is written as null, an empty text as "". On reading,
    // null resets the optional again.
    void OptionalText(const std::optional<std::string>& s) { s ? Text(std::string_view(*s)) : Null(); }

    // Moves the buffer out, so this must be the last call on the emitter.
    std::string Take() { return std::move(_out); }

private:
    // Adds the comma before every member or element except the first after a Begin call.
    void Separate() {
        if (!_first) _out += ',';
        _first = false;
    }
    // JSON does not allow raw quotes, backslashes or control characters below 0x20 inside a
    // string. The common ones get their short escapes, the rest the four-digit form.
    void Escape(char c) {
        switch (c) {
            case '"': _out += "\\\""; return;
            case '\\': _out += "\\\\"; return;
            case '\n': _out += "\\n"; return;
            case '\r': _out += "\\r"; return;
            case '\t': _out += "\\t"; return;
            default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            _out += "\\u00";
            _out += hex[(c >> 4) & 0xF];
            _out += hex[c & 0xF];
        } else {
            _out += c;
        }
    }

    std::string _out;
    // True only between a Begin call and the first Key or Element after it, and at the very start.
    bool _first = true;
};

// The keys must stay the same as those in the from_json of IntPair, which reads this object back.
void WritePair(Emitter& e, const IntPair& p) {
    e.BeginObject();
    e.Key("x"); e.Int(p.x);
    e.Key("y"); e.Int(p.y);
    e.EndObject();
}

// Writes the three numbers as the accessors give them, without combining them into one amount.
void WriteSafeInt(Emitter& e, const SafeInt& s) {
    e.BeginObject();
    e.Key("value"); e.Int(s.value());
    e.Key("offset"); e.Int(s.offset());
    e.Key("mult"); e.Int(s.mult());
    e.EndObject();
}

// Has no matching reader among the functions below: rewards are read through their from_json, so
// the keys here must agree with that function.
void WriteReward(Emitter& e, const RewardParams& r) {
    e.BeginObject();
    e.Key("bonus"); e.Int(static_cast<std::int32_t>(r.bonus));
    e.Key("quantity"); WriteSafeInt(e, r.quantity);
    e.Key("collectionType"); e.Text(r.collectionType);
    e.Key("MinMax"); WritePair(e, r.MinMax);
    e.EndObject();
}

// Emits the separators and leaves each value to `writeOne`, which must write exactly one. An empty
// list becomes [] and not null, since the list readers refuse null.
template <class T, class F>
void WriteList(Emitter& e, const std::vector<T>& list, F&& writeOne) {
    e.BeginArray();
    for (const T& item : list) {
        e.Element();
        writeOne(e, item);
    }
    e.EndArray();
}

// Elements widen to 64 bits in the call, so one function serves the lists of differing integer
// types, and a byte-sized element comes out as a number, not as a character.
void WriteIntValue(Emitter& e, std::int64_t n) { e.Int(n); }
void WriteTextValue(Emitter& e, const std::string& s) { e.Text(s); }

void WriteTargets(Emitter& e, const TargetsContainer& t) {
    e.BeginObject();
    e.Key("Target"); WritePair(e, t.Target);
    e.Key("Step"); e.Int(t.Step);
    e.EndObject();
}

// The key strings are the file format and must match ReadMission letter for letter, odd spellings
// included. A key changed on one side only raises no error: the reader finds the member missing
// and keeps the default.
void WriteMission(Emitter& e, const SaveMission& m) {
    e.BeginObject();
    e.Key("_MissionType"); e.Int(static_cast<std::int32_t>(m._MissionType));
    e.Key("LocalizeID"); e.Text(m.LocalizeID);
    e.Key("RestoreTime"); e.Int(m.RestoreTime);
    e.Key("Targets"); WriteList(e, m.Targets, WriteIntValue);
    e.Key("MinMax"); WriteList(e, m.MinMax, WriteTargets);
    e.Key("TroffeiMinMax"); WritePair(e, m.TroffeiMinMax);
    e.Key("Step"); e.Int(m.Step);
    e.Key("CurrentCount"); e.Int(m.CurrentCount);
    e.Key("isGive"); e.Int(m.isGive);
    e.Key("_CorrectType"); e.Int(m._CorrectType);
    e.Key("_MissionsBonus"); e.Int(m._MissionsBonus);
    e.Key("_collectType"); e.Int(m._collectType);
    e.Key("_quizStatus"); e.Int(m._quizStatus);
    e.Key("rewards"); WriteList(e, m.rewards, WriteReward);
    e.Key("Name"); e.Text(m.Name);
    e.Key("Trophies"); WriteReward(e, m.Trophies);
    e.Key("_localizeParams"); WriteList(e, m._localizeParams, WriteTextValue);
    e.Key("Index"); e.Int(m.Index);
    e.Key("isView"); e.Bool(m.isView);
    e.EndObject();
}

// An absent record still writes its key with null, which OptionalField turns back into an empty
// optional. Leaving the key out would instead make Read keep whatever the new record holds there.
void WriteMissions(Emitter& e, const std::optional<UserMissions>& m) {
    if (!m) return e.Null();
    e.BeginObject();
    e.Key("EndTime"); e.Int(m->EndTime);
    e.Key("useTimer"); e.Bool(m->useTimer);
    e.Key("LastNimber"); e.Int(m->LastNimber);
    e.Key("_Missions"); WriteList(e, m->_Missions, WriteMission);
    e.EndObject();
}

// Follows the same null rule as WriteMissions; the caller has already written the key, so exactly
// one value must come out on both paths.
void WriteDuelTask(Emitter& e, const std::optional<UserDuelTask>& t) {
    if (!t) return e.Null();
    e.BeginObject();
    e.Key("_DuelTypeTask"); e.Int(static_cast<std::int32_t>(t->_DuelTypeTask));
    e.Key("isStart"); e.Bool(t->isStart);
    e.Key("Count"); e.Int(t->Count);
    e.Key("CurrentCount"); e.Int(t->CurrentCount);
    e.Key("StartTime"); e.Int(t->StartTime);
    e.Key("EndTime"); e.Int(t->EndTime);
    e.Key("PreviusResult"); e.Int(t->PreviusResult);
    e.Key("_duelReward"); WriteList(e, t->_duelReward, WriteReward);
    e.EndObject();
}

void WriteLocation(Emitter& e, const SaveLocation& l) {
    e.BeginObject();
    e.Key("LocationID"); e.Text(l.LocationID);
    e.Key("openCell"); WriteList(e, l.openCell, WriteIntValue);
    e.EndObject();
}

// ---- [SECTION] reader -------------------------------------------------------

using json_read::Field;

// Counterpart of json_read's list reading for element types whose reader is a function in this
// file. The index and key are put in front of the element's error: a bad cell gives "openCell[2]:
// 300 is out of range" from ReadLocation, and this adds "_SaveLocations[0]: ".
template <class T, class F>
void ListField(const nlohmann::json& obj, std::string_view key, std::vector<T>& out, F&& readOne) {
    const auto it = obj.find(key);
    if (it == obj.end()) return;
    if (!it->is_array())
        throw json_read::FormatError(std::string(key) + ": expected a list, found " + it->type_name());
    // The field may already hold new-record values, so a list present in the text replaces them
    // rather than adding to them.
    out.clear();
    out.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        try {
            out.push_back(readOne((*it)[i]));
        } catch (const json_read::FormatError& e) {
            // Only FormatError gains the path; other exceptions pass through unchanged.
            throw json_read::FormatError(std::string(key) + "[" + std::to_string(i) + "]: " + e.what());
        }
    }
}

// Separates three cases: a missing member leaves `out` as it was, null empties it, and anything
// else must be read by `readOne` or throw.
template <class T, class F>
void OptionalField(const nlohmann::json& obj, std::string_view key, std::optional<T>& out, F&& readOne) {
    const auto it = obj.find(key);
    if (it == obj.end()) return;
    if (it->is_null()) return out.reset();
    try {
        out = readOne(*it);
    } catch (const json_read::FormatError& e) {
        throw json_read::FormatError(std::string(key) + ": " + e.what());
    }
}

// Keeps the calls short; `what` ends up in the message, as in "expected a mission as an object,
// found array".
void Require(const nlohmann::json& j, std::string_view what) { json_read::RequireObject(j, what); }

TargetsContainer ReadTargets(const nlohmann::json& j) {
    Require(j, "a target range");
    TargetsContainer t;
    Field(j, "Target", t.Target);
    Field(j, "Step", t.Step);
    return t;
}

// Starts from a default mission, so missing members keep the defaults of SaveMission. Members the
// function does not know are ignored.
SaveMission ReadMission(const nlohmann::json& j) {
    Require(j, "a mission");
    SaveMission m;
    Field(j, "_MissionType", m._MissionType);
    Field(j, "LocalizeID", m.LocalizeID);
    Field(j, "RestoreTime", m.RestoreTime);
    Field(j, "Targets", m.Targets);
    // Goes through ListField so that the elements are read by ReadTargets; the other lists of a
    // mission have element types that json_read::Field can handle itself.
    ListField(j, "MinMax", m.MinMax, ReadTargets);
    Field(j, "TroffeiMinMax", m.TroffeiMinMax);
    Field(j, "Step", m.Step);
    Field(j, "CurrentCount", m.CurrentCount);
    Field(j, "isGive", m.isGive);
    Field(j, "_CorrectType", m._CorrectType);
    Field(j, "_MissionsBonus", m._MissionsBonus);
    Field(j, "_collectType", m._collectType);
    Field(j, "_quizStatus", m._quizStatus);
    Field(j, "rewards", m.rewards);
    Field(j, "Name", m.Name);
    Field(j, "Trophies", m.Trophies);
    Field(j, "_localizeParams", m._localizeParams);
    Field(j, "Index", m.Index);
    Field(j, "isView", m.isView);
    return m;
}

// Runs only for a value that is present and not null, as OptionalField deals with the other cases.
// An error in a mission comes out with its full path, starting "UserMissions: _Missions[".
UserMissions ReadMissions(const nlohmann::json& j) {
    Require(j, "the missions");
    UserMissions m;
    Field(j, "EndTime", m.EndTime);
    Field(j, "useTimer", m.useTimer);
    Field(j, "LastNimber", m.LastNimber);
    ListField(j, "_Missions", m._Missions, ReadMission);
    return m;
}

UserDuelTask ReadDuelTask(const nlohmann::json& j) {
    Require(j, "a duel task");
    UserDuelTask t;
    Field(j, "_DuelTypeTask", t._DuelTypeTask);
    Field(j, "isStart", t.isStart);
    Field(j, "Count", t.Count);
    Field(j, "CurrentCount", t.CurrentCount);
    Field(j, "StartTime", t.StartTime);
    Field(j, "EndTime", t.EndTime);
    Field(j, "PreviusResult", t.PreviusResult);
    Field(j, "_duelReward", t._duelReward);
    return t;
}

// The element type of openCell sets the accepted range, so a number that does not fit throws
// instead of being cut down.
SaveLocation ReadLocation(const nlohmann::json& j) {
    Require(j, "a location");
    SaveLocation l;
    Field(j, "LocationID", l.LocationID);
    Field(j, "openCell", l.openCell);
    return l;
}

}  // namespace

// Needs a matching line in Read for every key. A new field takes one line in each function; if it
// is missing from Read, the value is written but lost at the next load, without an error.
std::string GameStateText::Write(const GameState& s) {
    // The size is only a starting capacity that saves reallocations; longer records let the string
    // grow.
    Emitter e(4096);
    e.BeginObject();
    e.Key("LastWindow"); e.OptionalText(s.LastWindow);
    e.Key("saveOpenLastCell"); e.OptionalText(s.saveOpenLastCell);
    e.Key("Sound"); e.Bool(s.Sound);
    e.Key("SoundSFX"); e.Bool(s.SoundSFX);
    e.Key("FacebookID"); e.Text(s.FacebookID);
    e.Key("Stars"); e.OptionalText(s.Stars);
    e.Key("Coins"); e.OptionalText(s.Coins);
    e.Key("FiftyFifty"); e.OptionalText(s.FiftyFifty);
    e.Key("SaveLanguage"); e.OptionalText(s.SaveLanguage);
    e.Key("Immunity"); e.OptionalText(s.Immunity);
    e.Key("Key"); e.OptionalText(s.Key);
    e.Key("ImmunityOpen"); e.Bool(s.ImmunityOpen);
    e.Key("ExtraTryOpen"); e.Bool(s.ExtraTryOpen);
    e.Key("FiftyFiftyOpen"); e.Bool(s.FiftyFiftyOpen);
    e.Key("isFirstLoad"); e.Bool(s.isFirstLoad);
    e.Key("Energy"); e.OptionalText(s.Energy);
    e.Key("EnergyDate"); e.Int(s.EnergyDate);
    // Written as a 32-bit number, so renumbering the enumerators would change the meaning of saved
    // files.
    e.Key("_LoginType"); e.Int(static_cast<std::int32_t>(s._LoginType));
    e.Key("TutorialStep"); e.Int(s.TutorialStep);
    e.Key("TutorialComplete"); e.Bool(s.TutorialComplete);
    e.Key("_SaveLocations"); WriteList(e, s._SaveLocations, WriteLocation);
    e.Key("quizCounter"); e.Int(s.quizCounter);
    e.Key("OfferOpenLocation"); e.Text(s.OfferOpenLocation);
    e.Key("Frames"); WriteList(e, s.Frames, WriteTextValue);
    e.Key("CurrentFrame"); e.Text(s.CurrentFrame);
    e.Key("IsLinkGoogleStore"); e.Bool(s.IsLinkGoogleStore);
    e.Key("IsLinkAppStore"); e.Bool(s.IsLinkAppStore);
    e.Key("EnergyBonus"); e.Bool(s.EnergyBonus);
    e.Key("Policy"); e.Bool(s.Policy);
    e.Key("RateDate"); e.Int(s.RateDate);
    e.Key("FirstDate"); e.Int(s.FirstDate);
    e.Key("RateCount"); e.Int(s.RateCount);
    e.Key("RateComplete"); e.Bool(s.RateComplete);
    e.Key("_CurrentTask"); WriteDuelTask(e, s._CurrentTask);
    e.Key("DuelWins"); e.Int(s.DuelWins);
    e.Key("isFreeAD"); e.Bool(s.isFreeAD);
    e.Key("UserMissions"); WriteMissions(e, s.UserMissions);
    e.Key("Trophies"); e.Int(s.Trophies);
    e.Key("UpgradeDurationIndex"); e.Int(s.UpgradeDurationIndex);
    e.Key("UpgradeMultiplierIndex"); e.Int(s.UpgradeMultiplierIndex);
    e.Key("TimerMultiplierStars"); e.Int(s.TimerMultiplierStars);
    e.Key("MissionComplete"); e.Int(s.MissionComplete);
    e.Key("ExtraTry"); e.Int(s.ExtraTry);
    e.Key("OfferKingTimer"); e.Int(s.OfferKingTimer);
    e.Key("OfferHelloweenStartTimer"); e.Int(s.OfferHelloweenStartTimer);
    e.Key("OfferHelloweenEndTimer"); e.Int(s.OfferHelloweenEndTimer);
    e.Key("OfferHelloweenSaleEndTimer"); e.Int(s.OfferHelloweenSaleEndTimer);
    e.Key("GetDefaulAvatarIndex"); e.Int(s.GetDefaulAvatarIndex);
    e.Key("MissionTutorial"); e.Bool(s.MissionTutorial);
    e.Key("AdsView"); e.Int(s.AdsView);
    e.Key("ActivateStarsCatcher"); e.Int(s.ActivateStarsCatcher);
    e.Key("OfferBlackFridaySaleEndTimer"); e.Int(s.OfferBlackFridaySaleEndTimer);
    e.Key("TrophyMultiplier"); e.Bool(s.TrophyMultiplier);
    e.Key("OwnedOffers"); WriteList(e, s.OwnedOffers, WriteTextValue);
    e.EndObject();
    return e.Take();
}

// Fills a local record and returns it only at the end, so any exception leaves the caller with no
// half-read state.
GameState GameStateText::Read(std::string_view text) {
    const nlohmann::json j = json_read::ParseDocument(text, MaxDepth);
    Require(j, "the game state");
    // The new record supplies the value of every member that the text lacks, so it must be made
    // before the first Field call.
    GameState s = GameState::NewRecord();
    Field(j, "LastWindow", s.LastWindow);
    Field(j, "saveOpenLastCell", s.saveOpenLastCell);
    Field(j, "Sound", s.Sound);
    Field(j, "SoundSFX", s.SoundSFX);
    Field(j, "FacebookID", s.FacebookID);
    Field(j, "Stars", s.Stars);
    Field(j, "Coins", s.Coins);
    Field(j, "FiftyFifty", s.FiftyFifty);
    Field(j, "SaveLanguage", s.SaveLanguage);
    Field(j, "Immunity", s.Immunity);
    Field(j, "Key", s.Key);
    Field(j, "ImmunityOpen", s.ImmunityOpen);
    Field(j, "ExtraTryOpen", s.ExtraTryOpen);
    Field(j, "FiftyFiftyOpen", s.FiftyFiftyOpen);
    Field(j, "isFirstLoad", s.isFirstLoad);
    Field(j, "Energy", s.Energy);
    Field(j, "EnergyDate", s.EnergyDate);
    Field(j, "_LoginType", s._LoginType);
    Field(j, "TutorialStep", s.TutorialStep);
    Field(j, "TutorialComplete", s.TutorialComplete);
    ListField(j, "_SaveLocations", s._SaveLocations, ReadLocation);
    Field(j, "quizCounter", s.quizCounter);
    Field(j, "OfferOpenLocation", s.OfferOpenLocation);
    Field(j, "Frames", s.Frames);
    Field(j, "CurrentFrame", s.CurrentFrame);
    Field(j, "IsLinkGoogleStore", s.IsLinkGoogleStore);
    Field(j, "IsLinkAppStore", s.IsLinkAppStore);
    Field(j, "EnergyBonus", s.EnergyBonus);
    Field(j, "Policy", s.Policy);
    Field(j, "RateDate", s.RateDate);
    Field(j, "FirstDate", s.FirstDate);
    Field(j, "RateCount", s.RateCount);
    Field(j, "RateComplete", s.RateComplete);
    // The nested records need OptionalField because their readers are local functions; the
    // optional texts above go through Field, which treats null the same way.
    OptionalField(j, "_CurrentTask", s._CurrentTask, ReadDuelTask);
    Field(j, "DuelWins", s.DuelWins);
    Field(j, "isFreeAD", s.isFreeAD);
    OptionalField(j, "UserMissions", s.UserMissions, ReadMissions);
    Field(j, "Trophies", s.Trophies);
    Field(j, "UpgradeDurationIndex", s.UpgradeDurationIndex);
    Field(j, "UpgradeMultiplierIndex", s.UpgradeMultiplierIndex);
    Field(j, "TimerMultiplierStars", s.TimerMultiplierStars);
    Field(j, "MissionComplete", s.MissionComplete);
    Field(j, "ExtraTry", s.ExtraTry);
    Field(j, "OfferKingTimer", s.OfferKingTimer);
    Field(j, "OfferHelloweenStartTimer", s.OfferHelloweenStartTimer);
    Field(j, "OfferHelloweenEndTimer", s.OfferHelloweenEndTimer);
    Field(j, "OfferHelloweenSaleEndTimer", s.OfferHelloweenSaleEndTimer);
    Field(j, "GetDefaulAvatarIndex", s.GetDefaulAvatarIndex);
    Field(j, "MissionTutorial", s.MissionTutorial);
    Field(j, "AdsView", s.AdsView);
    Field(j, "ActivateStarsCatcher", s.ActivateStarsCatcher);
    Field(j, "OfferBlackFridaySaleEndTimer", s.OfferBlackFridaySaleEndTimer);
    Field(j, "TrophyMultiplier", s.TrophyMultiplier);
    Field(j, "OwnedOffers", s.OwnedOffers);
    return s;
}

}  // namespace persistence
