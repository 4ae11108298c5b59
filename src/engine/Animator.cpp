#include "engine/Animator.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

void Animator::SetClip(std::string trigger, AnimationClip clip) { _clips[std::move(trigger)] = std::move(clip); }

bool Animator::HasClip(std::string_view trigger) const { return _clips.find(trigger) != _clips.end(); }

void Animator::SetTrigger(std::string_view trigger) {
    auto it = _clips.find(trigger);
    _current = it == _clips.end() ? AnimationClip{} : it->second;
    _playing = std::string(trigger);
    _lastTrigger = std::string(trigger);
    _elapsed = 0.0f;
    const Engine* engine = Engine::TryCurrent();
    _startFrame = engine == nullptr ? 0 : engine->FrameCount();
    RestoreOthers(_current);
    Apply(_current, 0.0f);
}

void Animator::RestoreOthers(const AnimationClip& clip) {
    // A hide clip that faded a target out must not leave it transparent for
    // a show clip that only scales it (and so on): what the other clips of
    // this animator tween, and this one does not, goes back to rest.
    for (const auto& [trigger, other] : _clips) {
        RectTransform* target = other.target.Get();
        if (target == nullptr) continue;
        const bool same = clip.target.Get() == target && clip.tween == other.tween;
        if (same) continue;
        switch (other.tween) {
            case Tween::None: break;
            case Tween::Fade: target->opacity = 1.0f; break;
            case Tween::Scale:
                target->localScale.x = 1.0f;
                target->localScale.y = 1.0f;
                break;
            case Tween::Slide: {
                Vector2& applied = _slideApplied[target->InstanceId()];
                target->anchoredPosition = target->anchoredPosition - applied;
                applied = Vector2{};
                break;
            }
        }
    }
}

float Animator::Progress() const {
    if (!_playing || _current.duration <= 0.0f) return 1.0f;
    return std::min(1.0f, _elapsed / _current.duration);
}

void Animator::Update(float deltaTime) {
    if (!_playing) return;
    // The frame that set the trigger does not count: a clip (even an empty
    // one) ends on a later frame.
    const Engine* engine = Engine::TryCurrent();
    if (engine != nullptr && engine->FrameCount() == _startFrame) return;
    _elapsed += deltaTime;
    const bool done = _elapsed >= _current.duration;
    Apply(_current, done ? 1.0f : _elapsed / _current.duration);
    if (!done) return;
    _playing.reset();
    if (_ended) {
        const auto handler = _ended;  // the handler may replace itself
        handler();
    }
}

void Animator::Apply(const AnimationClip& clip, float fraction) {
    RectTransform* target = clip.target.Get();
    if (target == nullptr) return;
    const auto lerp = [fraction](float a, float b) { return a + (b - a) * fraction; };
    switch (clip.tween) {
        case Tween::None: break;
        case Tween::Fade: target->opacity = lerp(clip.from, clip.to); break;
        case Tween::Scale:
            target->localScale.x = lerp(clip.from, clip.to);
            target->localScale.y = lerp(clip.from, clip.to);
            break;
        case Tween::Slide: {
            // Offsets are relative to the resting position: take back the
            // offset applied last, then apply the new one.
            Vector2& applied = _slideApplied[target->InstanceId()];
            const Vector2 offset{lerp(clip.fromOffset.x, clip.toOffset.x), lerp(clip.fromOffset.y, clip.toOffset.y)};
            target->anchoredPosition = target->anchoredPosition - applied + offset;
            applied = offset;
            break;
        }
    }
}

}  // namespace engine
