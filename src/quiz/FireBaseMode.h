// FireBaseMode: the online transport of a match (from the player's sixth
// match on), over the room of the cloud database.
//
// The local player's events go to FireBaseController, which writes them to
// the room as messages; the other players' messages come back through the
// room's listeners (online::RoomSession) into the match model; questions
// arrive one by one through UpdateData, and from the fourth the game
// controller learns that the match can be shown (QuizHooks::questionsReady).
// Created by QuizController::Init through QuizHooks::createOnlineMode.
// ConnectRoomHooks hangs the room's calls (seats, bots, kicks, answers,
// questions, energy) on the model, the bots and the screen. Main thread.
#pragma once

#include <functional>
#include <string>

#include "online/PublicInfo.h"
#include "quiz/IMode.h"

namespace quiz {

class FireBaseMode final : public IMode {
public:
    void Init() override {}
    void Disconect(bool isWin) override;
    void UseImmunity(int currentQuestion) override;
    void ResetUserAnswer() override;
    void TimeOver() override;
    void QuizeSubscribe() override;
    void LoadQuestion() override;
    void SetPlayerAnswer(int currentQuestion, bool isTrue, int checkQuestionCount) override;
    void SendEmoji(int index) override;
    void UpdateData(const std::string& key, const Snapshot& child) override;
    bool IsAnswerPlayer() override { return _isAnswerPlayer; }
    bool AnswerPlayer() override { return PlayerAnswer; }
    void SendBonusFiftyFifty() override;

    // Builds one question of the room and hands it to the screen; a record
    // whose key, "hard_level" or answers cannot be read is skipped (logged).
    // False when skipped.
    static bool AddQuestion(const std::string& key, const Snapshot& argsSnapshot);

private:
    bool _isAnswerPlayer = false;
    bool PlayerAnswer = false;
};

// Fills FireBaseController's room hooks with the match model, the bots and
// the screen; `publicCard`, `language` and `isStartFindGame`,
// `clearFindGame`, `spendEnergy` come from the game above.
struct RoomHookSources {
    std::function<online::PublicInfo()> publicCard;
    std::function<std::string()> language;
    std::function<bool()> isStartFindGame;
    std::function<void()> clearFindGame;
    std::function<void()> spendEnergy;
    // A human opponent's picture from its card (AvatarController.UserAvatarByPath).
    std::function<void(const std::string& uid, const std::string& fbId, const std::string& photo,
                       const std::string& frame, int avatarIndex)>
        userAvatar;
};
void ConnectRoomHooks(RoomHookSources sources);

}  // namespace quiz
