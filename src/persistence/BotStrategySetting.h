// BotStrategySetting: an authored set of bot behaviours (resources
// "BotStrategySetting" and "BotStrategyFiveSetting"), one BotStrategy per
// bot with per-question answers and per-offline-match overrides. Held by
// Misc; the bot controller reads it (and marks a set as tutorial bots when
// it loads it for an offline match).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

struct BotStrategySetting {
    struct Answers {
        std::string Question;        // authoring label
        bool Dead = false;           // not used
        std::int32_t botsAnswer = 1; // skill: correct online when >= difficulty
        bool TutorialAnswer = false; // offline: answers correctly
        float timer = 0.0f;          // seconds after the question start
        std::int32_t EmojiIndex = 0; // -1: none
        float FiftyFiftyTimer = 0.0f;
        bool UseFiftyFifty = false;
    };

    struct TutorialAnswers {
        bool Fold = false;  // authoring only
        bool useImmunity = false;
        std::int32_t ImmunityCount = 0;
        bool HasExtray = false;
        bool HasTicket = false;
        std::string EmojiPack;
        std::string Frame;
        std::int32_t AvatarIndex = 0;
        std::int32_t MaxFiftyFifty = 0;
        std::int32_t MaxError = 0;
        std::vector<Answers> _Answers;
    };

    struct BotStrategy {
        std::vector<Answers> _Answers;
        std::vector<TutorialAnswers> _TutorialAnswer;
        bool isTutorialBots = false;  // set at run time for offline matches
        bool useImmunity = false;
        std::int32_t ImmunityCount = 0;
        bool HasExtray = false;
        bool HasTicket = false;
        std::string EmojiPack;
        std::string Frame;
        std::int32_t MaxFiftyFifty = 0;
        std::int32_t MaxError = 0;
        std::int32_t AvatarIndex = 0;

        bool isTutorial() const { return isTutorialBots; }
    };

    std::vector<BotStrategy> _strategy;
};

void from_json(const nlohmann::json& j, BotStrategySetting::Answers& a);
void from_json(const nlohmann::json& j, BotStrategySetting::TutorialAnswers& t);
void from_json(const nlohmann::json& j, BotStrategySetting::BotStrategy& s);
void from_json(const nlohmann::json& j, BotStrategySetting& s);

}  // namespace persistence
