// AvatarController: the opponents' pictures of the current match (single
// instance, created on first use).
//
// The match's player reading registers each opponent as it is seated: a
// person with its social id, picture address, frame and chosen default
// avatar (UserAvatarByPath, from the room's public cards), a bot with its
// bot avatar index and frame (BotsAvatars). At the first question the quiz
// screen calls Load, which puts the local player's picture on seat 0
// (AvatarAdapter::SetUserPhoto) and every opponent's on its seat:
//   - a bot: the bot avatar of its index in the bot list of the current
//     language, the last one past the end;
//   - no social path and no address: the default avatar of its index, the
//     first one past the end;
//   - an address: no picture until the download answers; a failed download
//     shows the default avatar;
//   - a social path ("<id>/picture"): no picture until the social network
//     answers; an error shows the default avatar.
// Every seat gets its frame (QuizPlayingField::SetUserIcon). Clear forgets
// the list (the quiz screen's Clear, a new match's players); an answer that
// arrives after Clear, or for a list that was cleared and filled again, is
// dropped. The seat calls go through AvatarAdapter's hooks. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "persistence/QuizeUsersData.h"

namespace dialogs {

class AvatarController : public core::Singleton<AvatarController> {
public:
    void UserAvatarByPath(const std::string& id, const std::string& userFBID, const std::string& userPhoto,
                          const std::string& Frame, int index);
    void BotsAvatars(const std::string& id, int avatarIndex, const std::string& Frame);

    // Overridable, in this order.
    virtual void Load();
    virtual void SetData() {}
    virtual void Clear();

    [[nodiscard]] const std::vector<persistence::QuizeUsersData>& Users() const { return _userData; }

private:
    void SetIcon(const persistence::QuizeUsersData& user, const std::string& sprite) const;
    void SetDefault(const persistence::QuizeUsersData& user) const;
    // The record `id` when the list is still the one of `generation`.
    [[nodiscard]] const persistence::QuizeUsersData* Current(std::uint64_t generation, const std::string& id) const;

    std::vector<persistence::QuizeUsersData> _userData;
    std::uint64_t _generation = 0;   // advanced by Clear
};

}  // namespace dialogs
