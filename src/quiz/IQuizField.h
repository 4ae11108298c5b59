// IQuizField: what the match model, the offline mode and the bots ask of the
// quiz screen (QuizPlayingField implements it and registers itself with
// QuizController::SetField).
//
// The screen owns the seats (seat 0 is the local player, 1 to 4 the
// opponents), the question list, the round clock and the registries of emoji
// packs and bonus badges; the model only tells it what happened. Every call
// is main-thread work. Player ids are the signed-in user id for people and
// the generated "<guid>_ bot" ids for bots.
#pragma once

#include <string>

#include "quiz/QuestionParse.h"

namespace quiz {

class IQuizField {
public:
    virtual ~IQuizField() = default;

    // ---- Match and round clock ------------------------------------------------
    // Resets the screen for a new match (seats, questions, bots, cards).
    virtual void Clear() = 0;
    // The current (or next) question starts at `startRoundTimer` on the server
    // clock; whether that question shows the start card and the
    // increased-reward card.
    virtual void SetRound(double startRoundTimer, bool viewStartCard, bool viewIncreaseReward) = 0;
    // The round clock stops (startGame false).
    virtual void ForceStop() = 0;
    // The result step: after 1 s the next question is shown.
    virtual void ViewResult() = 0;

    // ---- Questions -------------------------------------------------------------
    // Stores question `index` unless that index is present already.
    virtual void AddQuestion(int index, const QuestionParse::QuestionData& data) = 0;
    // Number of questions loaded.
    virtual int GetCurrentQuestion() const = 0;
    // Forgets every loaded question (a room read starts its own list).
    virtual void ClearQuestion() = 0;

    // ---- Seats -----------------------------------------------------------------
    // Seats a player: the local player in seat 0, others in the first free seat.
    virtual void SetUsers(const std::string& id) = 0;
    // Blanks the opponent seats' ids (seats 1 to 4) before a room seats its players.
    virtual void ClearID() = 0;
    virtual bool HasKey(const std::string& id) const = 0;
    // Seats not removed (occupied or not).
    virtual int GetUsersInGame() const = 0;
    // The seat's error count; -1 for an absent player.
    virtual int GetWrongByID(const std::string& id) const = 0;
    // Shows an answer (animation, sound, coins on a correct one).
    virtual void Answer(const std::string& id, bool isTrue) = 0;
    // Removes a player from the match (seat 0: the match is lost).
    virtual void Kick(const std::string& id) = 0;
    // The model's recount of a player's errors.
    virtual void SetErrors(const std::string& id, int errors) = 0;
    // Coins fly from the player's seat into the bank.
    virtual void FlyCoinsReward(const std::string& id) = 0;
    // Connection badge: a filled-in record (connect false) marks an opponent
    // disconnected, a sent one clears the mark.
    virtual void NetWorkProblem(const std::string& id, bool connect) = 0;
    // An opponent spent an immunity.
    virtual void UseImmunity(const std::string& id) = 0;
    virtual void PlayEmoji(const std::string& id, int emojiIndex, bool isBots) = 0;
    virtual void ViewFiftyFifty(const std::string& id) = 0;
    // Resets an opponent seat's animation for a new question.
    virtual void SetDefault(const std::string& id) = 0;
    // Extra-try and ticket badges of a seat.
    virtual void SetExtry(const std::string& id, bool isTrue, bool ticket) = 0;
    // Starts an opponent seat's wait for an immunity (1 s, "wait" 4 s, removal).
    virtual void Waite(const std::string& id) = 0;

    // ---- Registries (EmojiController, QuizeBonusController) ---------------------
    // EmojiController.SetEmoji: the player's emoji pack ("" = the default pack).
    virtual void SetEmoji(const std::string& id, const std::string& pack) = 0;
    // QuizeBonusController.SetExtraTry: the player's extra try and ticket.
    virtual void SetExtraTry(const std::string& id, bool hasExtraTry, bool useTicket) = 0;
};

}  // namespace quiz
