// QuizController: the model of one running match.
//
// Keeps, for every player, one record per question (answered, right, when,
// immunity spent, removed by the room) in insertion order, and the list of
// round start times on the server clock; ends a round early when everyone
// still in has answered, appends the next round's start, and removes
// people who leave two questions in a row unanswered. Owns the match's
// transport (CurrentMode): NonFireBaseMode for a player's first five
// matches, the online mode (QuizHooks::createOnlineMode) after that.
//
// Called by the quiz screen (through IMode and directly), the bots
// (BotController), the online layer (other players' answers and bonuses) and
// the connection monitor (IsStartQuiz, Kick). Tells the screen what happened
// through IQuizField (QuizPlayingField registers itself with SetField).
// Every time is seconds of the server's day (FireBaseController). A single
// instance for the run; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "quiz/IMode.h"
#include "quiz/IQuizField.h"
#include "quiz/InsertionOrderedMap.h"
#include "quiz/QuizHooks.h"

namespace quiz {

class QuizController : public core::Singleton<QuizController> {
public:
    // One player's result for one question.
    struct UsersAnswer {
        int currentQuest = 0;   // question index (0-based)
        std::string ID;         // the player's id
        double Timer = 0.0;     // server-clock seconds of the answer (0: made by the connection monitor)
        bool isAnswer = false;  // the player sent an answer (false: filled in at time-out)
        bool answer = false;    // the answer was correct
        bool UseImmunity = false;  // an immunity was spent on it; cancels one error
        bool isBots = false;    // a bot's record
        bool Kick = false;      // removed because the room reported it lost: errors frozen
    };
    // A player's records by question index, in insertion order.
    using PlayerAnswers = InsertionOrderedMap<int, UsersAnswer>;
    // Every player's records by player id, in insertion order.
    using AnswerTable = InsertionOrderedMap<std::string, PlayerAnswers>;

    // ---- Fields ------------------------------------------------------------------
    std::unique_ptr<IMode> CurrentMode;  // the running match's transport
    std::vector<double> QuestionTime;    // entry k: server-clock start of round k
    float LostOffset = 0.0f;             // added to the next round's start after a removal
    int winnerSeries = 0;                // matches won in a row since start (not saved)

    // ---- Properties ------------------------------------------------------------
    // The saved match counter is below GameConfig::FirstBotsGame (5).
    [[nodiscard]] bool FirstBotsGame() const;
    [[nodiscard]] int CurrentQuestionCount() const { return static_cast<int>(QuestionTime.size()); }
    [[nodiscard]] bool IsStartQuiz() const { return _isStartQuiz; }
    // The last round start, or 0 before the first.
    [[nodiscard]] double GetStartGame() const { return QuestionTime.empty() ? 0.0 : QuestionTime.back(); }
    [[nodiscard]] const AnswerTable& SaveUsersAnswer() const { return _SaveUsersAnswer; }
    // The signed-in user id of the local player.
    [[nodiscard]] static std::string LocalPlayerId();

    // ---- Wiring --------------------------------------------------------------------
    // The quiz screen (not owned; null detaches it). Calls to the screen are
    // skipped while none is attached.
    void SetField(IQuizField* field) { _field = field; }
    [[nodiscard]] IQuizField* Field() const { return _field; }
    void SetHooks(QuizHooks hooks) { _hooks = std::move(hooks); }
    [[nodiscard]] const QuizHooks& Hooks() const { return _hooks; }

    // ---- Operations ----------------------------------------------------------------
    // A new match: the screen and the table are cleared, the mode chosen.
    void Init();
    // Empties the table and the round starts; winnerSeries and CurrentMode survive.
    void Clear();
    // The server clock (seconds of the server's day).
    [[nodiscard]] double GetSetverTimer() const;
    // The first round's start is known.
    void SetStartTimer(double startGameOffset);
    // Records one player's result for one question; `send` false for a record
    // filled in by a time-out or a check.
    void SetUser(const std::string& key, double totalSeconds, int currentQuestion, bool answer, bool send);
    // After an answer: bots recorded, errors recounted, early end of the round.
    void UpdateUserAnswer(const std::string& ID, bool isBots, bool botAnswer);
    // A bot's answer for the current round.
    void AddBotsAnswer(const std::string& id, bool isBots, bool botsAnswer);
    // Recounts a player's errors and hands them to the screen.
    void SynchronizeAnswer(const std::string& key);
    // The round ran to its end.
    void TimeOver();
    // An answer message from the room: children "question" (bool), "created"
    // (server ms since 1970) and "current_question" (int).
    void UpdateAnswer(const std::string& key, const IMode::Snapshot& answer);
    [[nodiscard]] bool IsAnswer(const std::string& id, int currentQuestion) const;
    // The non-answer removal rule over all people.
    void CheckKick();
    // Removes a player who left `isAnswer` (> 1) questions unanswered.
    void Kick(const std::string& key, int isAnswer);
    // Removes a player whom the room reports lost (or the connection monitor
    // removes the local player).
    void Kick(const std::string& key);
    // An opponent was lost this round: the next round starts KickOffset later.
    void SetLost();
    // Another player's bonus use, relayed to the screen.
    void UseImmunity(const std::string& snapshotKey, int currentQuestion);
    void PlayEmoji(const std::string& snapshotKey, int emojiIndex);
    void ViewFiftyFifty(const std::string& snapshotKey);
    // The screen's round clock stops.
    void StopGame();
    // Match-end statistics and the winning series (from the mode's Disconect).
    void SendAnalytic(bool isWin);

private:
    AnswerTable _SaveUsersAnswer;
    bool _isStartQuiz = false;
    IQuizField* _field = nullptr;
    QuizHooks _hooks;
};

}  // namespace quiz
