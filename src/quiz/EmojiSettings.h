// EmojiSettings: one emoji object on a seat of the quiz screen.
//
// Built from an emoji template of a pack (a picture with this behaviour)
// under the seat's emoji root, hidden. PlayAnimation shows it: it pops up
// ("show" for people, a quicker "showBot" for bots), plays its sound at the
// start (PlaySound) and at the end hides again (PlayComplete); IsPlay is
// true in between. The local player's first three emoji also give the
// pictures of the three emoji buttons (GetEmojiSprite). Main thread.
#pragma once

#include <string>

#include "engine/Component.h"
#include "ui/TemplateBuilder.h"

namespace quiz {

class EmojiSettings : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "EmojiSettings";
    static constexpr float kShowSeconds = 1.6f;
    static constexpr float kShowBotSeconds = 1.2f;

    std::string _buttonIcon;                // the picture of the emoji button
    std::string _emojiSound = "Emoji_1";
    bool _isPlay = false;

    static void Register(ui::TemplateBuilder& builder);

    // The picture of the emoji (its image's sprite unless authored).
    [[nodiscard]] std::string GetEmojiSprite() const;
    void PlayAnimation(bool isBots);
    void PlaySound() const;
    void PlayComplete();
    [[nodiscard]] bool IsPlay() const { return _isPlay; }

protected:
    void Awake() override;
    void Update(float deltaTime) override;

private:
    float _elapsed = 0.0f;
    float _length = 0.0f;
};

}  // namespace quiz
