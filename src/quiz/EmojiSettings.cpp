// EmojiSettings: an emoji popping up over a seat.
#include "quiz/EmojiSettings.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/SoundManager.h"

namespace quiz {

// Drives the timed pop-up of one emoji picture. Starting it stores a length, switches the object
// on and plays the sound; each frame then derives scale, height and opacity from the elapsed share
// of that length. The frame in which the elapsed time reaches the length hides the object again.
void EmojiSettings::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<EmojiSettings>(); });
}

void EmojiSettings::Awake() {
    if (const auto* image = GetGameObject().GetComponent<engine::Image>()) _buttonIcon = image->sprite;
}

std::string EmojiSettings::GetEmojiSprite() const {
    if (!_buttonIcon.empty()) return _buttonIcon;
    const auto* image = GetGameObject().GetComponent<engine::Image>();
    return image != nullptr ? image->sprite : std::string();
}

void EmojiSettings::PlayAnimation(bool isBots) {
    _isPlay = true;
    _elapsed = 0.0f;
    _length = isBots ? kShowBotSeconds : kShowSeconds;
    GetGameObject().SetActive(true);
    PlaySound();
}

void EmojiSettings::PlaySound() const { engine::SoundManager::PlayEffect(_emojiSound); }

void EmojiSettings::PlayComplete() {
    _isPlay = false;
    GetGameObject().SetActive(false);
}

void EmojiSettings::Update(float deltaTime) {
    if (!_isPlay) return;
    _elapsed += deltaTime;
    if (engine::RectTransform* rect = engine::RectTransform::Of(GetGameObject())) {
        // Pops to full size in the first fifth, rises a little, fades in the last fifth.
        const float t = std::clamp(_elapsed / _length, 0.0f, 1.0f);
        // The scale starts at 0.4 and reaches 1 at t = 0.2, since 0.4 + 3 * 0.2 = 1; min holds it
        // there.
        const float scale = std::min(1.0f, 0.4f + 3.0f * t);
        rect->localScale = {scale, scale, 1.0f};
        rect->anchoredPosition.y = 24.0f * t;
        // The factor 5 lets the fade start from 1 at t = 0.8 without a jump; at t = 0.9 the
        // opacity is 0.5.
        rect->opacity = t > 0.8f ? (1.0f - t) * 5.0f : 1.0f;
    }
    if (_elapsed >= _length) PlayComplete();
}

}  // namespace quiz
