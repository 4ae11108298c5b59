// QuizController: the answer table, round starts, early end, the removal
// rules and the match-end statistics.
#include "quiz/QuizController.h"

#include <cmath>
#include <exception>

#include "core/GameConfig.h"
#include "engine/Log.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseController.h"
#include "online/ServerClock.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "platform/AnalyticEvents.h"
#include "quiz/BotController.h"
#include "quiz/NonFireBaseMode.h"

namespace quiz {
namespace {

using core::GameConfig;

// A message child read as a boolean: true, a non-zero number, or the text "true".
bool ReadBool(const IMode::Snapshot& s) {
    const auto v = s.Value();
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    // The texts "true", "True" and "1" count as true and other texts as false. A value that is no
    // boolean, number or text throws, and UpdateAnswer catches that and drops the message.
    if (v.is_string()) {
        const auto text = v.get<std::string>();
        return text == "true" || text == "True" || text == "1";
    }
    throw std::runtime_error("\"" + s.Key() + "\" is not a boolean");
}

// A numeric text is accepted as well; std::stod throws when the text does not begin with a number,
// which UpdateAnswer handles like a wrong type.
double ReadNumber(const IMode::Snapshot& s) {
    const auto v = s.Value();
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return std::stod(v.get<std::string>());
    throw std::runtime_error("\"" + s.Key() + "\" is not a number");
}

}  // namespace

bool QuizController::FirstBotsGame() const {
    return persistence::SaveController::GetQuizCounter() < GameConfig::FirstBotsGame;
}

std::string QuizController::LocalPlayerId() { return online::FireBaseAuthController::ID(); }

// The screen is cleared before the table, and the mode of the last match is destroyed by the
// assignment. With no online hook CurrentMode stays null, so users of the mode have to check it.
void QuizController::Init() {
    if (_field != nullptr) _field->Clear();
    Clear();
    if (FirstBotsGame()) {
        CurrentMode = std::make_unique<NonFireBaseMode>();
    } else if (_hooks.createOnlineMode) {
        CurrentMode = _hooks.createOnlineMode();
    } else {
        CurrentMode.reset();
        engine::Log::Error("QuizController: no online match mode is wired; the match has no transport");
    }
}

void QuizController::Clear() {
    QuestionTime.clear();
    _SaveUsersAnswer.Clear();
    _isStartQuiz = false;
    LostOffset = 0.0f;
}

double QuizController::GetSetverTimer() const {
    auto* firebase = online::FireBaseController::Instance();
    return firebase != nullptr ? firebase->GetSetverTimer() : 0.0;
}

// Adds entry 0 after Clear, so CurrentQuestionCount becomes 1 and the running round's index is
// that count minus 1. The screen is told to show the start card, not the raised-reward card.
void QuizController::SetStartTimer(double startGameOffset) {
    QuestionTime.push_back(startGameOffset);
    _isStartQuiz = true;
    if (_field != nullptr) _field->SetRound(startGameOffset, true, false);
}

// Writes one person's record for a question, creating it when there is none. A bot's key is turned
// into a bot answer for the current round instead, whatever `send` says. A record with `send`
// false is kept without testing for the early end of the round.
void QuizController::SetUser(const std::string& key, double totalSeconds, int currentQuestion, bool answer,
                             bool send) {
    auto* bots = BotController::Instance();
    if (bots != nullptr && bots->IsBot(key)) {
        UpdateUserAnswer(key, true, answer);
        return;
    }
    PlayerAnswers& records = _SaveUsersAnswer.GetOrAdd(key);
    if (UsersAnswer* record = records.Find(currentQuestion)) {
        record->currentQuest = currentQuestion;
        record->isAnswer = send;
        // A right answer stays right: a later message can turn wrong into right but not back. The
        // coins are paid here because UpdateAnswer calls the screen's Answer for a first record,
        // not for one that already exists, such as one filled in at time-out.
        if (!record->answer) {
            record->answer = answer;
            if (record->answer && _field != nullptr) _field->FlyCoinsReward(key);
        }
        record->Timer = totalSeconds;
        record->ID = key;
    } else {
        UsersAnswer created;
        created.ID = key;
        created.currentQuest = currentQuestion;
        created.Timer = totalSeconds;
        created.answer = answer;
        created.isAnswer = send;
        records.Add(currentQuestion, std::move(created));
    }
    // For an opponent, a filled-in record raises the lost-connection badge and a real answer takes
    // it down again.
    if (_field != nullptr) _field->NetWorkProblem(key, send);
    if (key == LocalPlayerId()) SynchronizeAnswer(key);
    if (send) UpdateUserAnswer(key, false, false);
}

void QuizController::AddBotsAnswer(const std::string& id, bool isBots, bool botsAnswer) {
    if (!isBots) return;
    // The last round start belongs to the current question: with three entries in QuestionTime the
    // index is 2.
    const int q = CurrentQuestionCount() - 1;
    PlayerAnswers& records = _SaveUsersAnswer.GetOrAdd(id);
    if (UsersAnswer* record = records.Find(q)) {
        record->currentQuest = q;
        record->answer = botsAnswer;
        record->isAnswer = true;
        record->isBots = true;
    } else {
        UsersAnswer created;
        created.ID = id;
        created.answer = botsAnswer;
        created.isAnswer = true;
        created.isBots = true;
        created.currentQuest = q;
        records.Add(q, std::move(created));
    }
}

// Recounts from the whole table instead of adding to a counter, so repeated calls give the same
// result. Wrong, right, then wrong with an immunity gives 1 + 0 + (1 - 1) = 1. A record marked
// Kick stops the recount, and the screen keeps the errors it had.
void QuizController::SynchronizeAnswer(const std::string& key) {
    const PlayerAnswers* records = _SaveUsersAnswer.Find(key);
    if (records == nullptr || records->Empty()) return;
    int errors = 0;
    for (const auto& [question, record] : *records) {
        if (record.Kick) return;
        if (!record.answer) ++errors;
        if (record.UseImmunity) --errors;
    }
    if (_field != nullptr) _field->SetErrors(key, errors);
}

// Ends the round early once the answers to the current question equal the number of seats still in
// the game. The recount runs before that comparison because SetErrors can bring an opponent's seat
// back, which changes GetUsersInGame. Otherwise the round runs on until TimeOver.
void QuizController::UpdateUserAnswer(const std::string& ID, bool isBots, bool botAnswer) {
    AddBotsAnswer(ID, isBots, botAnswer);
    SynchronizeAnswer(ID);
    if (_field == nullptr || QuestionTime.empty()) return;
    const int q = CurrentQuestionCount() - 1;
    int answered = 0;
    for (const auto& [id, records] : _SaveUsersAnswer) {
        const UsersAnswer* record = records.Find(q);
        if (record != nullptr && record->isAnswer) ++answered;
    }
    if (answered != _field->GetUsersInGame()) return;

    // After a person's answer the next start is built on that answer's own time stamp, not on the
    // moment the message was handled here. A bot's answer has no such stamp and uses the clock.
    double base = GetSetverTimer();
    if (!isBots) {
        const PlayerAnswers* records = _SaveUsersAnswer.Find(ID);
        if (records != nullptr && !records->Empty()) base = records->Last().Timer;
    }
    const double next = base + LostOffset + GameConfig::BeetweenOffset;
    QuestionTime.push_back(next);
    // The new start and the card flag must be stored before ViewResult, whose routine later shows
    // the next question with them. LostOffset is read here and zeroed last, so a removal delays
    // one round.
    _field->SetRound(next, false, LostOffset != 0.0f);
    _field->ForceStop();
    _field->ViewResult();
    LostOffset = 0.0f;
}

// Counts from the previous start, not from the clock, so a frame that notices the time-out late
// does not shift the next round.
void QuizController::TimeOver() {
    if (QuestionTime.empty()) return;
    const double next =
        QuestionTime.back() + GameConfig::QuestionTimerLogic + GameConfig::BeetweenOffset + LostOffset;
    QuestionTime.push_back(next);
    if (_field != nullptr) {
        _field->SetRound(next, false, LostOffset != 0.0f);
        _field->ForceStop();
        _field->ViewResult();
    }
    LostOffset = 0.0f;
}

void QuizController::UpdateAnswer(const std::string& key, const IMode::Snapshot& answer) {
    bool correct = false;
    double timeOfDay = 0.0;
    int q = 0;
    try {
        // The three children are read before the table or the screen is touched, so a malformed
        // message leaves both as they were.
        correct = ReadBool(answer.Child("question"));
        const double created = ReadNumber(answer.Child("created"));
        // On the count of the match clock, which runs on past 86 400 after
        // midnight: an answer written at 00:00:03 to a question that started
        // at 23:59:58 is 5 s into it, not a day before it.
        timeOfDay = online::ServerClock::OnClockDay(created, GetSetverTimer());
        q = static_cast<int>(ReadNumber(answer.Child("current_question")));
    } catch (const std::exception& e) {
        // A malformed message from the room: logged, the answer is dropped.
        engine::Log::Error(std::string(" UpdateAnswer ") + e.what());
        platform::AnalyticController::SendError(" UpdateAnswer " + std::string(e.what()), e.what(), true);
        return;
    }
    // The local player's answer was already shown when the button was pressed. Another player's is
    // shown when it is that player's first record, or a new one for the current round: question 4
    // matches a count of 5.
    if (key != LocalPlayerId()) {
        const PlayerAnswers* records = _SaveUsersAnswer.Find(key);
        const bool noRecords = records == nullptr || records->Empty();
        if (noRecords || (!records->Contains(q) && CurrentQuestionCount() == q + 1)) {
            if (_field != nullptr) _field->Answer(key, correct);
        }
    }
    SetUser(key, timeOfDay, q, correct, true);
}

bool QuizController::IsAnswer(const std::string& id, int currentQuestion) const {
    const PlayerAnswers* records = _SaveUsersAnswer.Find(id);
    return records != nullptr && records->Contains(currentQuestion);
}

// Counts all unanswered questions but asks for a removal only when two neighbouring records are
// unanswered. Missed, answered, missed asks for none; missed, answered, missed, missed asks once,
// with the count 3. Kick then compares that count with MaxNotAnswer.
void QuizController::CheckKick() {
    auto* bots = BotController::Instance();
    // Kick may touch the table (SynchronizeAnswer reads it only), so walk a
    // list of the removals first and apply them after the walk.
    std::vector<std::pair<std::string, int>> removals;
    for (const auto& [playerId, records] : _SaveUsersAnswer) {
        int notAnswered = 0;
        bool previousMissed = false;
        for (const auto& [question, record] : records) {
            if (bots != nullptr && bots->IsBot(record.ID)) continue;
            if (record.isAnswer) {
                previousMissed = false;
                continue;
            }
            ++notAnswered;
            if (previousMissed) removals.emplace_back(record.ID, notAnswered);
            previousMissed = true;
        }
    }
    for (const auto& [id, count] : removals) Kick(id, count);
}

void QuizController::Kick(const std::string& key, int isAnswer) {
    if (isAnswer <= GameConfig::MaxNotAnswer - 1) return;
    const PlayerAnswers* records = _SaveUsersAnswer.Find(key);
    if (records == nullptr || records->Empty()) return;
    // Recounted before the removal, because SetErrors clears an opponent's isKick when the errors
    // are under the limit and would undo a removal made earlier.
    SynchronizeAnswer(key);
    if (_field != nullptr) _field->Kick(key);
}

void QuizController::Kick(const std::string& key) {
    PlayerAnswers* records = _SaveUsersAnswer.Find(key);
    if (records == nullptr || records->Empty()) return;
    if (_field != nullptr) _field->Kick(key);
    SynchronizeAnswer(key);
    // The recount above can bring an opponent back into the game, so the removal is repeated after
    // it. The screen ignores the second call when the seat is still removed.
    if (_field != nullptr) _field->Kick(key);
    // The screen's removal may have ended the match and cleared the table.
    records = _SaveUsersAnswer.Find(key);
    // Marked last, since SynchronizeAnswer stops at a record with this mark and the final recount
    // would not reach the screen.
    if (records != nullptr && !records->Empty()) records->Last().Kick = true;
}

// Assigned, not added: two losses in one round delay the next start once.
void QuizController::SetLost() { LostOffset = GameConfig::KickOffset; }

void QuizController::UseImmunity(const std::string& snapshotKey, int currentQuestion) {
    (void)currentQuestion;  // the player's last record takes the immunity
    PlayerAnswers* records = _SaveUsersAnswer.Find(snapshotKey);
    if (records == nullptr || records->Empty()) return;
    records->Last().UseImmunity = true;
    SynchronizeAnswer(snapshotKey);
    if (_field != nullptr) {
        _field->UseImmunity(snapshotKey);
        _field->NetWorkProblem(snapshotKey, true);
    }
}

void QuizController::PlayEmoji(const std::string& snapshotKey, int emojiIndex) {
    if (_field != nullptr) _field->PlayEmoji(snapshotKey, emojiIndex, false);
    SynchronizeAnswer(snapshotKey);
}

void QuizController::ViewFiftyFifty(const std::string& snapshotKey) {
    if (_field != nullptr) _field->ViewFiftyFifty(snapshotKey);
    SynchronizeAnswer(snapshotKey);
}

void QuizController::StopGame() {
    if (_field != nullptr) _field->ForceStop();
}

// Three wins and a loss give the hook 1, 2, 3 and then 0, and WinnerCounter receives 3 at the
// loss. A loss with no series running sends neither. An exception is logged here, so it does not
// stop the caller's match end.
void QuizController::SendAnalytic(bool isWin) {
    try {
        persistence::SaveController::QuizCounter();
        const int n = persistence::SaveController::GetQuizCounter();
        platform::AnalyticEvents::MatchEnded(isWin, n);
        if (isWin) {
            ++winnerSeries;
            persistence::QuizCompleteData data;
            data.isWin = true;
            if (_hooks.winningStreak) _hooks.winningStreak(data, winnerSeries);
        } else if (winnerSeries > 0) {
            platform::AnalyticController::WinnerCounter(winnerSeries);
            persistence::QuizCompleteData data;
            data.isWin = false;
            if (_hooks.winningStreak) _hooks.winningStreak(data, 0);
            winnerSeries = 0;
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("QuizController SendAnalytic: ") + e.what());
    }
}

}  // namespace quiz
