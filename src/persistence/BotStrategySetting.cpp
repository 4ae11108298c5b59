// BotStrategySetting JSON reading.
#include "persistence/BotStrategySetting.h"

#include "persistence/JsonRead.h"

namespace persistence {

// Reads an authored bot set from JSON, from the outside in: the set holds strategies, a strategy
// holds answers and tutorial answers, and a tutorial answer holds answers of its own. The
// overloads are free functions in the namespace of the types, where nlohmann's conversion finds
// them by argument-dependent lookup. Every reader checks for an object, resets its target to the
// declared defaults and then fills it key by key.
void from_json(const nlohmann::json& j, BotStrategySetting::Answers& a) {
    json_read::RequireObject(j, "a bot answer");
    // Defaults are not all zero: a missing "botsAnswer" stays 1, and a missing "EmojiIndex" stays
    // 0, which is not the -1 that means no emoji.
    a = BotStrategySetting::Answers{};
    json_read::Field(j, "Question", a.Question);
    json_read::Field(j, "Dead", a.Dead);
    json_read::Field(j, "botsAnswer", a.botsAnswer);
    json_read::Field(j, "TutorialAnswer", a.TutorialAnswer);
    json_read::Field(j, "timer", a.timer);
    json_read::Field(j, "EmojiIndex", a.EmojiIndex);
    json_read::Field(j, "FiftyFiftyTimer", a.FiftyFiftyTimer);
    json_read::Field(j, "UseFiftyFifty", a.UseFiftyFifty);
}

void from_json(const nlohmann::json& j, BotStrategySetting::TutorialAnswers& t) {
    json_read::RequireObject(j, "a bot tutorial answer");
    t = BotStrategySetting::TutorialAnswers{};
    json_read::Field(j, "Fold", t.Fold);
    json_read::Field(j, "useImmunity", t.useImmunity);
    json_read::Field(j, "ImmunityCount", t.ImmunityCount);
    json_read::Field(j, "HasExtray", t.HasExtray);
    json_read::Field(j, "HasTicket", t.HasTicket);
    json_read::Field(j, "EmojiPack", t.EmojiPack);
    json_read::Field(j, "Frame", t.Frame);
    json_read::Field(j, "AvatarIndex", t.AvatarIndex);
    json_read::Field(j, "MaxFiftyFifty", t.MaxFiftyFifty);
    json_read::Field(j, "MaxError", t.MaxError);
    // Same key and element type as the list directly in BotStrategy, so a change to Answers
    // affects both.
    json_read::Field(j, "_Answers", t._Answers);
}

void from_json(const nlohmann::json& j, BotStrategySetting::BotStrategy& s) {
    json_read::RequireObject(j, "a bot strategy");
    s = BotStrategySetting::BotStrategy{};
    json_read::Field(j, "_Answers", s._Answers);
    // Despite its singular name this key holds a list; the similar "TutorialAnswer" inside an
    // answer is a plain bool.
    json_read::Field(j, "_TutorialAnswer", s._TutorialAnswer);
    json_read::Field(j, "isTutorialBots", s.isTutorialBots);
    json_read::Field(j, "useImmunity", s.useImmunity);
    json_read::Field(j, "ImmunityCount", s.ImmunityCount);
    json_read::Field(j, "HasExtray", s.HasExtray);
    json_read::Field(j, "HasTicket", s.HasTicket);
    json_read::Field(j, "EmojiPack", s.EmojiPack);
    json_read::Field(j, "Frame", s.Frame);
    json_read::Field(j, "MaxFiftyFifty", s.MaxFiftyFifty);
    json_read::Field(j, "MaxError", s.MaxError);
    json_read::Field(j, "AvatarIndex", s.AvatarIndex);
}

void from_json(const nlohmann::json& j, BotStrategySetting& s) {
    json_read::RequireObject(j, "a bot strategy set");
    // Replaces the whole set, so isTutorialBots marks made at run time are lost when a set is read
    // again.
    s = BotStrategySetting{};
    json_read::Field(j, "_strategy", s._strategy);
}

}  // namespace persistence
