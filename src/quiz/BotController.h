// BotController: the computer-controlled opponents of a match.
//
// Each bot follows an authored strategy (persistence::BotStrategySetting):
// per question in turn its answer time, whether it is right for the
// question's difficulty (offline: the tutorial rule), fifty-fifty and emoji;
// at its error limit whether it spends an immunity or is removed 5 s later.
// Offline every opponent is a bot of the five-player set
// ("BotStrategyFiveSetting", with per-match overrides); online the room
// names a strategy of the online set ("BotStrategySetting") for each bot.
//
// Called by the game's start-up (Init), the offline mode (CreateBots), the
// room reader (SetBots), and the quiz screen (InitTimer when a question is
// shown, GetBotAnswer every frame while it runs, Waite at an error limit).
// Reports answers to QuizController and shows them on the screen. A single
// instance; its timed steps (StartWaite, Kick) are routines on it. Main
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Routine.h"
#include "persistence/BotStrategySetting.h"
#include "quiz/IMode.h"

namespace quiz {

class BotController : public core::Singleton<BotController> {
public:
    using BotStrategy = persistence::BotStrategySetting::BotStrategy;
    using Answers = persistence::BotStrategySetting::Answers;

    // One bot of the running match.
    struct BotSettings {
        bool isKick = false;          // removed
        std::string icon;             // not used
        std::string ID;               // "<guid>_ bot"
        BotStrategy _BotStrategy;     // its strategy (a copy taken when it was created)
        float Timer = 0.0f;           // answer time of the current question
        bool Quick = false;           // reset on each question and answer; not otherwise used
        float FiftyFiftyTimer = 0.0f; // fifty-fifty time of the current question
        float EmojiTimer = 0.0f;      // not used
        bool isAnswer = false;        // answered the current question
        bool isUseFiftyFifty = false; // will show a fifty-fifty on the current question
        int currentFiftyfifty = 0;    // fifty-fifties used this match
        bool UseImmunity = true;      // set on an immunity, cleared on an answer; not read
        bool ViewImmunity = false;    // at its error limit, deciding about an immunity
        int immunityCount = 0;        // immunities tried this match
        int strategyIndex = -1;       // the current entry of _Answers
    };

    // The id suffix of every bot ("{0}_ bot").
    static constexpr const char* BotIdSuffix = "_ bot";

    std::vector<BotSettings> currentBots;
    bool isActivate = false;   // bots exist in this match
    bool DebugWrong = false;   // authored switch: bots always answer wrongly
    bool quickAnswers = false; // authored switch: bots answer 3 s after the start
    std::shared_ptr<persistence::BotStrategySetting> bots;      // the online set
    std::shared_ptr<persistence::BotStrategySetting> botsFive;  // the offline set
    int _currentDifficulty = 0;  // kept, not read

    // Loads both strategy sets (once, at start-up).
    void Init();
    // Offline: one bot per strategy of the offline set, with the overrides of
    // the player's match counter.
    void CreateBots();
    // Online: the room's "botStrategies" and "botAvatars" lists.
    void SetBots(const IMode::Snapshot& child, const IMode::Snapshot& avatars);
    void CreateBot(const BotStrategy& botStrategy, int avatarIndex);
    // Every bot's extra-try and ticket badges on the screen.
    void InitializedExtraTry();
    // Every bot prepares for a new question.
    void InitTimer();
    // Per-frame step while a question runs (isAnswerPlayer is not used).
    void GetBotAnswer(double startTime, double CurrentTimer, int difficulty, bool isAnswerPlayer);
    // A seat reached its error limit: true when it is a bot (which decides
    // about an immunity).
    bool Waite(const std::string& ID);
    [[nodiscard]] bool IsBot(const std::string& ID) const;
    void Clear();

    // The bot with `ID`, or null.
    [[nodiscard]] const BotSettings* FindBot(const std::string& ID) const;
    [[nodiscard]] BotSettings* FindBot(const std::string& ID);

    // Copies the overrides of offline match `quiz` into `strategy` and marks
    // it a tutorial strategy; throws std::out_of_range when the strategy has
    // no entry for that match.
    static void SetTutorialQuiz(BotStrategy& strategy, int quiz);
    // Whether a bot answers this question correctly.
    bool GetAnswer(const Answers& entry, bool isTutorial, const std::string& botID, int difficulty) const;
    // A new bot id: a random GUID text followed by "_ bot".
    static std::string NewBotId();

private:
    engine::Routine StartWaite(int botIndex);
    engine::Routine Kick(int botIndex);
    int BotErrors(const std::string& id) const;
};

}  // namespace quiz
