// RoomHooks: the calls of matchmaking, the room and the answer exchange
// (RoomSession) into the match model, the bots and the quiz screen, which
// sit above this module. The quiz module fills them at start-up
// (quiz::ConnectRoomHooks); an empty hook is skipped. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "cloud/client/DataSnapshot.h"
#include "online/PublicInfo.h"

namespace online {

struct RoomHooks {
    using Snapshot = cloud::client::DataSnapshot;
    // The player's card and language for a new search.
    std::function<PublicInfo()> publicCard;
    std::function<std::string()> language;
    // GameController.startFindGame: a room is accepted only while it holds.
    std::function<bool()> isStartFindGame;
    // GameController.FindGame = false and QuizPlayingField.Clear.
    std::function<void()> clearFindGame;
    // QuizController.Clear.
    std::function<void()> clearMatch;
    // Avatars, emoji registrations, bonus badges, the opponent seats' ids.
    std::function<void()> clearSeats;
    // QuizPlayingField.SetUsers and the default emoji pack.
    std::function<void(const std::string& uid)> seatPlayer;
    // QuizeBonusController.SetExtraTry.
    std::function<void(const std::string& uid, bool extraTry, bool useTicket)> setExtraTry;
    // AvatarController.UserAvatarByPath.
    std::function<void(const std::string& uid, const std::string& fbId, const std::string& photo,
                       const std::string& frame, int avatarIndex)>
        userAvatar;
    // QuizController.Clear, the bots and QuizPlayingField.ClearQuestion.
    std::function<void()> clearBotsAndQuestions;
    // QuizController.SetStartTimer.
    std::function<void(double startOfFirstQuestion)> setStartTimer;
    // BotController.SetBots.
    std::function<void(const Snapshot& strategies, const Snapshot& avatars)> setBots;
    // TimerController.UpdateEnergy(saved energy - 1).
    std::function<void()> spendEnergy;
    // QuizPlayingField.HasKey.
    std::function<bool(const std::string& uid)> hasSeat;
    // QuizController.Kick(uid) then SetLost.
    std::function<void(const std::string& uid)> kick;
    // QuizController.UpdateAnswer / UseImmunity(uid, -1) / PlayEmoji / ViewFiftyFifty.
    std::function<void(const std::string& uid, const Snapshot& message)> updateAnswer;
    std::function<void(const std::string& uid)> useImmunity;
    std::function<void(const std::string& uid, int emoji)> playEmoji;
    std::function<void(const std::string& uid)> viewFiftyFifty;
    // CurrentMode.UpdateData with one question of the room.
    std::function<void(const std::string& key, const Snapshot& question)> question;
    // QuizController.SendAnalytic.
    std::function<void(bool isWin)> sendAnalytic;
};

}  // namespace online
