// MatchPause: what the cloud session keeps of a running match while the
// app is in the background (the SaveTimer snapshot), and the decision at
// resume whether the local player goes on or is removed from the match.
//
// FireBaseController::SetTime and CheckPlayer forward here with the server
// clock. The match itself lives above this module (the quiz); it is read
// and acted on through Hooks, which the shell fills. Without a running
// match (hooks.findGame false or empty) both do nothing. Main thread.
#pragma once

#include <functional>
#include <optional>

namespace online {

class MatchPause {
public:
    struct Hooks {
        std::function<bool()> findGame;                 // GameController.FindGame: the match's questions are ready
        std::function<int()> currentQuestionCount;      // QuizController.CurrentQuestionCount
        std::function<int()> usersInGame;               // QuizPlayingField.GetUsersInGame
        std::function<double()> startGame;              // QuizController.GetStartGame
        std::function<void()> kickLocalPlayer;          // QuizPlayingField.Kick(local id): the match is lost
        // A missed answer of the local player: QuizController.SetUser(local,
        // end, question, false, false) and seat 0's wrong answer shown.
        std::function<void(double end, int question)> recordMissedAnswer;
        std::function<void(double start)> restartQuestionClock;  // QuizPlayingField.UpdateTimer(start, false, false)
    };

    // The moment of the pause.
    struct SaveTimer {
        double timer = 0.0;             // server clock at the pause
        int saveQuestionCount = 0;      // rounds begun
        int users = 0;                  // seats still in the game
        double currentQuesstion = 0.0;  // start of the current question
        double EndQuestion = 0.0;       // its end (start + 15 s)
        bool isAnswer = false;          // the local player had answered it
    };

    void SetHooks(Hooks hooks) { _hooks = std::move(hooks); }
    // The app goes to the background at server time `now`.
    void SetTime(double now, bool isPlayerAnswer);
    // The app comes back at server time `now`.
    void CheckPlayer(double now);
    [[nodiscard]] const std::optional<SaveTimer>& Snapshot() const { return _saveTimer; }

private:
    [[nodiscard]] bool MatchRunning() const { return _hooks.findGame && _hooks.findGame(); }
    void KickLocal(const char* log);

    Hooks _hooks;
    std::optional<SaveTimer> _saveTimer;
};

}  // namespace online
