// EmojiController: the players' emoji packs of the running match.
#include "quiz/EmojiController.h"

#include "economy/CollectionController.h"
#include "engine/Log.h"
#include "quiz/QuizPlayingField.h"

namespace quiz {

// Entries are appended in call order without looking for an existing one; Load handles each in
// turn.
void EmojiController::SetEmoji(const std::string& UserID, const std::string& Pack) {
    _userEmoji.push_back({UserID, Pack});
}

std::string EmojiController::CollectionOf(const std::string& pack) {
    // The search also finds nothing in an empty string, so empty and whitespace-only names both
    // give the default pack.
    return pack.find_first_not_of(" \t\r\n") == std::string::npos ? kDefaultPack : pack;
}

void EmojiController::Load(QuizPlayingField& field) const {
    // Runs before the null check, so old emoji are cleared even when no collections exist.
    field.ClearPref();
    economy::CollectionController* collections = economy::CollectionController::Instance();
    if (collections == nullptr) return;
    for (const UserEmoji& user : _userEmoji) {
        const std::string name = CollectionOf(user.PackName);
        const economy::CollectionController::Category* pack = collections->GetCategoty(name);
        // An unknown pack falls back to the default; if that is missing too, only this player is
        // skipped.
        if (pack == nullptr) pack = collections->GetCategoty(kDefaultPack);
        if (pack == nullptr) {
            engine::Log::Error("EmojiController: no emoji collection '" + name + "' for " + user.ID);
            continue;
        }
        for (const auto& [id, pref] : *pack) field.InitEmoji(user.ID, pref);
    }
}

}  // namespace quiz
