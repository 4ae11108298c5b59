// EmojiController: which emoji pack each player of the running match uses.
//
// A single instance. The offline mode, the room reader and the bots
// register a pack per player (SetEmoji: humans the default pack, bots their
// strategy's pack); at the first question of a match the quiz screen loads
// them (Load): the emoji objects of the previous match are destroyed and
// every registered player gets the templates of its pack's collection
// ("Emoji_default" for a blank pack name; CollectionController) on its seat.
// Cleared with the screen. Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/Singleton.h"

namespace quiz {

class QuizPlayingField;

class EmojiController : public core::Singleton<EmojiController> {
public:
    static constexpr const char* kDefaultPack = "Emoji_default";

    struct UserEmoji {
        std::string ID;
        std::string PackName;
    };

    std::vector<UserEmoji> _userEmoji;

    void SetEmoji(const std::string& UserID, const std::string& Pack);
    void Load(QuizPlayingField& field) const;
    void Clear() { _userEmoji.clear(); }
    // The collection a pack name stands for.
    [[nodiscard]] static std::string CollectionOf(const std::string& pack);
};

}  // namespace quiz
