// HeadlessField: a quiz screen without a window for the model's tests, the
// bot tuning runs and the model benchmark.
//
// It keeps the five seats and the question flow the way the quiz screen
// does (seat errors with the limit of 3, or 4 with an extra try; the 1 s +
// 4 s wait of an opponent at its limit; removal and the end check; the
// round clock, time-out, filled-in answers and the 1 s result step), and
// plays the local player by a policy: answer after `answerDelay` seconds,
// right when `playerRight(question)` says so. The local player at its limit
// is removed after the immunity dialog's 5 s unless `localImmunities` holds
// one. Everything the field was told is kept for the tests to read.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/GameConfig.h"
#include "engine/Component.h"
#include "engine/RoutineWaits.h"
#include "quiz/BotController.h"
#include "quiz/IQuizField.h"
#include "quiz/QuizController.h"
#include "quiz/QuizRules.h"

namespace quiz_test {

// Runs a whole match on the server clock, with seat 0 for the local player and seats 1 to 4 for
// opponents. CreateQuestion opens a round; Update then asks the bots for answers, plays the local
// policy and, at the time limit, fills in missing answers. ViewResult closes the loop: one second
// later ResultStep opens the next question. Errors come in through SetErrors, and a seat at its
// limit gets a wait that ends in Kick unless it is cancelled. Users and questions must be in place
// before the first CreateQuestion.
class HeadlessField : public engine::Component, public quiz::IQuizField {
public:
    struct Seat {
        std::string ID;
        int errors = 0;
        bool extraTry = false;
        bool isKick = false;
        bool isAnswer = false;
        bool viewImmunity = false;
        bool useImunity = false;
        bool networkLost = false;
        int waitGeneration = 0;  // a wait routine runs while it matches
    };

    // ---- Local player policy ----------------------------------------------------
    bool autoPlay = true;                               // the local player answers by itself
    double answerDelay = 5.0;                           // seconds after the question's start
    std::function<bool(int question)> playerRight = [](int) { return true; };
    // Clear leaves these policy fields alone, as it does calls, viewResults and coinFlights, so
    // they carry over from match to match.
    int localImmunities = 0;

    // ---- What happened ------------------------------------------------------------
    std::vector<Seat> seats = std::vector<Seat>(5);
    std::map<int, quiz::QuestionParse::QuestionData> questions;
    int CurrentQuestion = -1;
    double startRoundTimer = 0.0;
    bool viewStartCard = false, viewIncreaseReward = false;
    bool startGame = false, timeOver = false, playerClicked = false;
    // The reward per right answer is 6 minus the users in the game: 1 with all five, 2 after the
    // first removal.
    int coinsReward = 1, bank = 0;
    int viewResults = 0, coinFlights = 0;
    std::optional<bool> result;  // the match ended: win or loss
    std::vector<std::string> calls;  // "Kick <id>", "Answer <id> 1", ...
    std::map<std::string, std::string> emojiPacks;

    // An empty id matches no seat; otherwise it would find the first free one.
    int IndexOf(const std::string& id) const {
        for (int i = 0; i < 5; ++i)
            if (!id.empty() && seats[static_cast<std::size_t>(i)].ID == id) return i;
        return -1;
    }
    // The pointer goes into seats, so it must not be kept across Clear, which replaces the
    // vector's contents.
    Seat* SeatOf(const std::string& id) {
        const int i = IndexOf(id);
        return i < 0 ? nullptr : &seats[static_cast<std::size_t>(i)];
    }
    int Removed() const {
        int k = 0;
        for (const auto& s : seats) k += s.isKick ? 1 : 0;
        return k;
    }
    bool Called(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    static quiz::QuizController& Quiz() { return *quiz::QuizController::Instance(); }
    static quiz::BotController& Bots() { return *quiz::BotController::Instance(); }

    // ---- IQuizField -----------------------------------------------------------------
    void Clear() override {
        seats = std::vector<Seat>(5);
        questions.clear();
        CurrentQuestion = -1;
        startGame = playerClicked = timeOver = false;
        coinsReward = 1;
        bank = 0;
        result.reset();
        Bots().Clear();
        // Waits of the old match must end here: the new seats count waitGeneration from 0 again,
        // so an old wait of generation 1 could pass for the first wait of the new match.
        StopAllRoutines();
    }
    void SetRound(double start, bool vs, bool vi) override {
        startRoundTimer = start;
        viewStartCard = vs;
        viewIncreaseReward = vi;
    }
    void ForceStop() override { startGame = false; }
    void ViewResult() override {
        ++viewResults;
        StartRoutine(ResultStep());
    }
    void AddQuestion(int index, const quiz::QuestionParse::QuestionData& data) override {
        // emplace keeps the first record of an index and ignores a later one.
        questions.emplace(index, data);
    }
    // The number of questions loaded, not the index of the one on screen; PlayerAnswers passes it
    // on beside CurrentQuestion.
    int GetCurrentQuestion() const override { return static_cast<int>(questions.size()); }
    void ClearQuestion() override { questions.clear(); }
    void ClearID() override {
        for (std::size_t i = 1; i < 5; ++i) seats[i].ID.clear();
    }
    // The local id goes to seat 0, another id to the first free opponent seat; with those four
    // taken it is dropped.
    void SetUsers(const std::string& id) override {
        if (id == quiz::QuizController::LocalPlayerId()) {
            seats[0].ID = id;
            return;
        }
        for (std::size_t i = 1; i < 5; ++i)
            if (seats[i].ID.empty()) {
                seats[i].ID = id;
                return;
            }
    }
    bool HasKey(const std::string& id) const override { return IndexOf(id) >= 0; }
    int GetUsersInGame() const override { return 5 - Removed(); }
    int GetWrongByID(const std::string& id) const override {
        const int i = IndexOf(id);
        return i < 0 ? -1 : seats[static_cast<std::size_t>(i)].errors;
    }
    void Answer(const std::string& id, bool isTrue) override {
        Seat* s = SeatOf(id);
        // Logged before the checks, so calls also holds answers for unknown or removed seats; Kick
        // logs after its checks.
        calls.push_back("Answer " + id + (isTrue ? " 1" : " 0"));
        if (s == nullptr || s->isKick) return;
        if (isTrue) FlyCoinsReward(id);
        s->isAnswer = true;
        s->useImunity = false;
    }
    void Kick(const std::string& id) override {
        Seat* s = SeatOf(id);
        if (s == nullptr || s->isKick) return;
        calls.push_back("Kick " + id);
        if (IndexOf(id) == 0) {
            s->isKick = true;
            ExitGame(false);
            return;
        }
        s->viewImmunity = false;
        ++s->waitGeneration;
        s->isKick = true;
        // Read after isKick is set, because GetUsersInGame counts the flags.
        coinsReward = 6 - GetUsersInGame();
        NetWorkProblem(id, true);
        CheckKick();
    }
    void SetErrors(const std::string& id, int error) override {
        const int i = IndexOf(id);
        if (i < 0) return;
        Seat& s = seats[static_cast<std::size_t>(i)];
        // An opponent whose count is below the limit is back in the match, and clearing
        // viewImmunity keeps a running WaiteTimer from removing it.
        if (i > 0 && quiz::QuizRules::UnderLimit(error, s.extraTry)) {
            s.isKick = false;
            if (s.viewImmunity) s.viewImmunity = false;
        }
        s.errors = error;
        CheckError(i);
    }
    void FlyCoinsReward(const std::string& id) override {
        (void)id;
        ++coinFlights;
        bank += coinsReward;
    }
    void NetWorkProblem(const std::string& id, bool connect) override {
        const int i = IndexOf(id);
        if (i <= 0) return;
        seats[static_cast<std::size_t>(i)].networkLost = !connect;
    }
    void UseImmunity(const std::string& id) override {
        const int i = IndexOf(id);
        calls.push_back("UseImmunity " + id);
        if (i <= 0) return;
        Seat& s = seats[static_cast<std::size_t>(i)];
        if (s.isKick || s.useImunity) return;
        s.useImunity = true;
        s.viewImmunity = false;
        // The new generation cancels the running wait; the errors are left as they are.
        ++s.waitGeneration;
    }
    void PlayEmoji(const std::string& id, int emojiIndex, bool isBots) override {
        const Seat* s = SeatOf(id);
        if (s == nullptr || s->isKick) return;
        if (isBots && quiz::QuizRules::AtLimit(s->errors, s->extraTry)) return;
        calls.push_back("PlayEmoji " + id + " " + std::to_string(emojiIndex));
    }
    void ViewFiftyFifty(const std::string& id) override { calls.push_back("ViewFiftyFifty " + id); }
    void SetDefault(const std::string& id) override { (void)id; }
    void SetExtry(const std::string& id, bool isTrue, bool ticket) override {
        (void)ticket;
        if (Seat* s = SeatOf(id)) s->extraTry = isTrue;
    }
    void Waite(const std::string& id) override {
        const int i = IndexOf(id);
        if (i <= 0 || seats[static_cast<std::size_t>(i)].isKick) return;
        // A later call outdates the earlier wait: if the first runs as 1, the second makes the
        // count 2, and the first finds a mismatch and ends.
        const int generation = ++seats[static_cast<std::size_t>(i)].waitGeneration;
        StartRoutine(WaiteTimer(i, generation));
    }
    void SetEmoji(const std::string& id, const std::string& pack) override { emojiPacks[id] = pack; }
    void SetExtraTry(const std::string& id, bool hasExtraTry, bool useTicket) override {
        SetExtry(id, hasExtraTry, useTicket);
    }

    // ---- Question flow ------------------------------------------------------------------
    void CreateQuestion() {
        ++CurrentQuestion;
        if (result) return;
        // With 14 questions the indices are 0 to 13, so the fifteenth call lands here and the
        // match ends as a loss.
        if (CurrentQuestion >= static_cast<int>(questions.size())) {
            Kick(quiz::QuizController::LocalPlayerId());  // the questions ran out
            return;
        }
        for (auto& s : seats) s.isAnswer = false;
        Bots().InitTimer();
        if (auto* mode = Quiz().CurrentMode.get()) mode->ResetUserAnswer();
        timeOver = false;
        startGame = true;
        playerClicked = false;
    }
    // The local player presses an answer.
    void PlayerAnswers(bool right) {
        const double now = Quiz().GetSetverTimer();
        // Returning before playerClicked is set lets Update press again in a later frame, so a
        // short answerDelay takes effect as soon as touches count.
        if (viewStartCard || viewIncreaseReward || now - startRoundTimer < core::GameConfig::BlockTouch) return;
        playerClicked = true;
        if (auto* mode = Quiz().CurrentMode.get())
            mode->SetPlayerAnswer(CurrentQuestion, right, GetCurrentQuestion());
        Answer(quiz::QuizController::LocalPlayerId(), right);
    }
    void CheckKick() {
        if (result) return;
        const int k = Removed();
        if (k + 1 == 5 || k == 5) ExitGame(true);
    }
    void ExitGame(bool win) {
        // The first result stands: after the local player's loss, a later CheckKick cannot turn it
        // into a win.
        if (result) return;
        startGame = false;
        result = win;
    }
    // One frame of the quiz screen (its per-frame step).
    void Update(float) override {
        CheckKick();
        if (!startGame) return;
        const double now = Quiz().GetSetverTimer();
        // The count check comes first because operator[] would insert a blank question and so
        // change GetCurrentQuestion.
        const int difficulty = CurrentQuestion >= 0 && questions.count(CurrentQuestion) != 0
                                   ? questions[CurrentQuestion].DifficultyActive
                                   : 0;
        Bots().GetBotAnswer(startRoundTimer, now, difficulty, false);
        // Reads the flag again, since a call back from the model, such as ForceStop, may have
        // cleared it.
        if (!startGame) return;
        if (now >= startRoundTimer) viewStartCard = viewIncreaseReward = false;
        if (autoPlay && !playerClicked && !seats[0].isKick && !seats[0].viewImmunity &&
            now >= startRoundTimer + answerDelay)
            PlayerAnswers(playerRight(CurrentQuestion));
        // Shuts out the local player for the last 1.5 s, so an answerDelay that falls later ends
        // as a time-out.
        if (now >= startRoundTimer + core::GameConfig::QuestionTimerLogic - 1.5) playerClicked = true;
        if (now >= startRoundTimer + core::GameConfig::QuestionTimerLogic) {
            // TimeOver is reported once per question, while CheckAllAnswer runs in each frame
            // until the round is closed.
            if (!timeOver) {
                timeOver = true;
                if (auto* mode = Quiz().CurrentMode.get()) mode->TimeOver();
            }
            CheckAllAnswer(now);
        }
    }
    void CheckAllAnswer(double now) {
        // Loops over a copy, as SetUser may lead back into this field and change the seats.
        for (const auto& s : std::vector<Seat>(seats))
            if (!s.ID.empty() && !s.isKick && !Quiz().IsAnswer(s.ID, CurrentQuestion))
                Quiz().SetUser(s.ID, now, CurrentQuestion, false, false);
        Quiz().CheckKick();
    }

private:
    void CheckError(int i) {
        Seat& s = seats[static_cast<std::size_t>(i)];
        s.errors = quiz::QuizRules::ClampErrors(s.errors, s.extraTry);
        // Also reached from WaiteTimer after its Kick: the removed seat returns here and starts no
        // new wait.
        if (i > 0 && s.isKick) {
            if (s.viewImmunity) {
                s.viewImmunity = false;
                ++s.waitGeneration;
            }
            return;
        }
        if (quiz::QuizRules::AtLimit(s.errors, s.extraTry)) WaiteWindow(i);
    }
    void WaiteWindow(int i) {
        Seat& s = seats[static_cast<std::size_t>(i)];
        if (s.ID.empty() || s.isKick) return;
        if (i == 0) {
            // Repeated reports at the limit must not start a second dialog.
            if (s.viewImmunity) return;
            s.viewImmunity = true;
            StartRoutine(ImmunityDialog());
            return;
        }
        // A true result leaves the wait to the bot controller; other opponents get the field's
        // own.
        if (Bots().Waite(s.ID)) return;
        Waite(s.ID);
    }
    engine::Routine ImmunityDialog() {
        if (localImmunities > 0) {
            --localImmunities;
            co_await engine::WaitForSeconds(1.0);
            // Lowered before UseImmunity, so that a seat still at its limit afterwards can open a
            // dialog again.
            seats[0].viewImmunity = false;
            if (auto* mode = Quiz().CurrentMode.get()) mode->UseImmunity(Quiz().CurrentQuestionCount());
            co_return;
        }
        co_await engine::WaitForSeconds(core::GameConfig::ImmunityTime);
        if (seats[0].viewImmunity) Kick(seats[0].ID);
    }
    engine::Routine WaiteTimer(int i, int generation) {
        seats[static_cast<std::size_t>(i)].viewImmunity = true;
        co_await engine::WaitForSeconds(1.0);
        if (seats[static_cast<std::size_t>(i)].waitGeneration != generation || seats[static_cast<std::size_t>(i)].isKick)
            co_return;
        co_await engine::WaitForSeconds(4.0);
        // Looked up after the wait, not kept across it. Both checks must hold: the generation
        // differs after a newer wait or an immunity, and viewImmunity is down after SetErrors
        // brought the seat below its limit.
        Seat& s = seats[static_cast<std::size_t>(i)];
        if (s.waitGeneration == generation && s.viewImmunity) {
            Kick(s.ID);
            CheckError(i);
        }
    }
    engine::Routine ResultStep() {
        co_await engine::WaitForSeconds(1.0);
        // The match can end during this second, for example by a removal.
        if (!result) CreateQuestion();
    }
};

}  // namespace quiz_test
