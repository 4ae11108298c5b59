// AvatarController: opponents' pictures onto the quiz seats.
#include "dialogs/AvatarController.h"

#include <algorithm>
#include <cctype>

#include "dialogs/AvatarAdapter.h"
#include "economy/CollectionController.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "online/FacebookController.h"

namespace dialogs {
namespace {

// An empty id also counts as blank, because all_of holds on an empty range. The unsigned char
// parameter matters: isspace is undefined for the negative values a plain char can take in UTF-8
// text.
bool IsBlankSocialId(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

void AvatarController::UserAvatarByPath(const std::string& id, const std::string& userFBID,
                                        const std::string& userPhoto, const std::string& Frame, int index) {
    persistence::QuizeUsersData user;
    user.ID = id;
    // The path stays empty for a blank id, and Load chooses its branch by that emptiness: "42"
    // gives "42/picture", while "  " gives "" and leaves the choice to the photo address or the
    // default avatar.
    user.FBPath = IsBlankSocialId(userFBID) ? std::string() : userFBID + "/picture";
    user.UserPhoto = userPhoto;
    user.CurrentFrame = Frame;
    // -1 marks a person. Load tests it before it looks at the path or the address.
    user.botAvatar = -1;
    user.avatarIndex = index;
    _userData.push_back(std::move(user));
}

void AvatarController::BotsAvatars(const std::string& id, int avatarIndex, const std::string& Frame) {
    persistence::QuizeUsersData user;
    user.ID = id;
    user.CurrentFrame = Frame;
    // A negative index would read as "no bot": it shows the first bot avatar.
    user.botAvatar = std::max(avatarIndex, 0);
    _userData.push_back(std::move(user));
}

// The generation moves on together with the emptied list. If Load ran under generation 4 and the
// list is then cleared and refilled with the same id, a late answer still carries 4, meets 5 in
// Current and is dropped.
void AvatarController::Clear() {
    _userData.clear();
    ++_generation;
}

// The hook table is read at each call, so a slot filled later is picked up. Calling an empty
// std::function would throw, hence the test.
void AvatarController::SetIcon(const persistence::QuizeUsersData& user, const std::string& sprite) const {
    const AvatarHooks& hooks = AvatarAdapter::Hooks();
    if (hooks.setUserIcon) hooks.setUserIcon(user.ID, sprite, user.CurrentFrame);
}

// Without a collection controller the sprite is empty, but the seat still receives its frame.
void AvatarController::SetDefault(const persistence::QuizeUsersData& user) const {
    const economy::CollectionController* collections = economy::CollectionController::Instance();
    SetIcon(user, collections != nullptr ? collections->GetDefaultAvatarsByIndex(user.avatarIndex) : std::string());
}

// The id alone is not enough, since the same opponent may appear in the next list, so the
// generation is compared first. The pointer leads into _userData and holds only until the next
// registration or Clear; callers use it at once and do not keep it. With duplicate ids the first
// record is returned.
const persistence::QuizeUsersData* AvatarController::Current(std::uint64_t generation, const std::string& id) const {
    if (generation != _generation) return nullptr;
    const auto it = std::find_if(_userData.begin(), _userData.end(),
                                 [&id](const persistence::QuizeUsersData& u) { return u.ID == id; });
    return it != _userData.end() ? &*it : nullptr;
}

void AvatarController::Load() {
    AvatarAdapter::SetUserPhoto();
    const economy::CollectionController* collections = economy::CollectionController::Instance();
    const engine::Ref<AvatarController> self(this);
    // Taken once before the loop, so all requests of this run carry the generation of the list
    // they were made for.
    const std::uint64_t generation = _generation;
    // A copy: an answer given at once may not change the list under the loop.
    const std::vector<persistence::QuizeUsersData> users = _userData;
    for (const persistence::QuizeUsersData& user : users) {
        if (user.botAvatar != -1) {
            SetIcon(user, collections != nullptr ? collections->GetBotAvatars(user.botAvatar) : std::string());
            continue;
        }
        if (user.FBPath.empty() && user.UserPhoto.empty()) {
            SetDefault(user);
            continue;
        }
        // Shows the frame with no picture before any request goes out. Done after the request, it
        // would wipe a picture that was delivered at once.
        SetIcon(user, {});
        // Copied because the callbacks can outlive both the loop variable and the local list.
        const std::string id = user.ID;
        // Looks the record up again when it runs instead of capturing it, so a failure reported
        // after Clear changes no seat.
        const auto fallback = [self, generation, id] {
            const AvatarController* c = self.Get();
            if (const persistence::QuizeUsersData* u = c != nullptr ? c->Current(generation, id) : nullptr)
                c->SetDefault(*u);
        };
        // The record is checked before KeepPicture, so a stale answer writes no picture file.
        // Bytes that could not be kept end in the default avatar, like a failed download.
        const auto show = [self, generation, id, fallback](const std::string& bytes) {
            const AvatarController* c = self.Get();
            const persistence::QuizeUsersData* u = c != nullptr ? c->Current(generation, id) : nullptr;
            if (u == nullptr) return;
            const std::string sprite = AvatarAdapter::KeepPicture(bytes);
            if (sprite.empty()) fallback();
            else c->SetIcon(*u, sprite);
        };
        // The social path wins when a record has both: the photo address is used only if FBPath is
        // empty.
        if (user.FBPath.empty()) {
            const AvatarHooks& hooks = AvatarAdapter::Hooks();
            if (!hooks.downloadPicture) {
                engine::Log::Error("AvatarController: no picture download in this build for " + user.UserPhoto);
                fallback();
                continue;
            }
            hooks.downloadPicture(user.UserPhoto, [show, fallback](const std::string& error, const std::string& bytes) {
                if (!error.empty()) {
                    engine::Log::Error(error);
                    fallback();
                    return;
                }
                show(bytes);
            });
            continue;
        }
        online::FacebookController* social = online::FacebookController::Instance();
        if (social == nullptr) {
            fallback();
            continue;
        }
        // Runs before each social request, not once per Load; the base version does nothing.
        SetData();
        social->LoadAvatars(user.FBPath, fallback, show);
    }
}

}  // namespace dialogs
