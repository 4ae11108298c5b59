// QuizHooks: the calls of the match model into the parts of the game above
// the quiz module (online transport, missions, dueling club, avatars,
// offers, the game controller). The shell fills them at start-up
// (ServiceWiring); an empty hook is skipped, so a match runs without them.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "persistence/QuizCompleteData.h"

namespace quiz {

class IMode;

struct QuizHooks {
    // The online transport of a match (FireBaseMode); QuizController::Init
    // asks for it from the player's sixth match on.
    std::function<std::unique_ptr<IMode>()> createOnlineMode;
    // The missions controller's quiz update of kind Winning_streak.
    std::function<void(const persistence::QuizCompleteData& data, int value)> winningStreak;
    // The dueling club's task of kind CorrectAnswer advances with an answer.
    std::function<void(bool isTrue)> duelCorrectAnswer;
    // The game controller learns that the match's questions are ready
    // (GameController.FindGame).
    std::function<void()> questionsReady;
    // The cloud layer forgets the local player's answered flag
    // (FireBaseController.ResetUserAnswer).
    std::function<void()> resetCloudAnswer;
    // A bot's avatar picture and frame (AvatarController.BotsAvatars).
    std::function<void(const std::string& id, int avatarIndex, const std::string& frame)> botAvatar;
    // The current king-offer frame; blank when none (OfferController.GetActualFrame).
    std::function<std::string()> actualOfferFrame;
};

}  // namespace quiz
