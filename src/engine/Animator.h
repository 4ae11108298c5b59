// Animator: the animation state machine of one state holder (a window, a
// widget or a cell view).
//
// Authored triggers map to clips: a duration and one simple tween of a
// target rectangle (fade its opacity, scale it, slide it, or none). Setting
// a trigger starts its clip at once, replacing a clip that is still running
// (whose end is then never reported); what the animator's other clips
// tween and the new one does not (a fade-out left by a hide clip when the
// show clip only scales) is put back at rest first. When a clip has run its duration the
// final tween value is applied and the ended handler is called: this is the
// "animation event at the end of each state animation" the holders wait
// for. A trigger without a clip ends at once on the next frame.
//
// Time is the frame time of Update, so a clip advances only while the
// animator's object is live (active in the hierarchy); like any engine
// animation, it pauses while its object is off. Main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/Ref.h"
#include "engine/UiEnums.h"
#include "engine/Vector.h"

namespace engine {

struct AnimationClip {
    float duration = 0.0f;           // seconds; 0 ends on the next frame
    Tween tween = Tween::None;
    Ref<RectTransform> target;       // what the tween changes; none = nothing
    float from = 0.0f;               // fade: opacity; scale: x and y scale
    float to = 1.0f;
    Vector2 fromOffset;              // slide: offset from the resting position
    Vector2 toOffset;
};

class Animator final : public Component {
public:
    void SetClip(std::string trigger, AnimationClip clip);
    [[nodiscard]] bool HasClip(std::string_view trigger) const;

    // Starts the clip of `trigger` (see the header comment).
    void SetTrigger(std::string_view trigger);
    // Called once each time a clip ends; may set another trigger.
    void SetEndedHandler(std::function<void()> handler) { _ended = std::move(handler); }

    // The trigger whose clip is running, if any.
    [[nodiscard]] std::optional<std::string> Playing() const { return _playing; }
    // The trigger set last (running or ended); empty before any.
    [[nodiscard]] const std::string& LastTrigger() const { return _lastTrigger; }
    // Fraction of the running clip done, 0..1 (1 when none runs).
    [[nodiscard]] float Progress() const;

protected:
    void Update(float deltaTime) override;

private:
    void Apply(const AnimationClip& clip, float fraction);
    // Puts back at rest what other clips tween and `clip` does not.
    void RestoreOthers(const AnimationClip& clip);

    std::map<std::string, AnimationClip, std::less<>> _clips;
    std::map<std::uint64_t, Vector2> _slideApplied;   // target id -> offset applied
    std::function<void()> _ended;
    std::optional<std::string> _playing;
    AnimationClip _current;
    std::string _lastTrigger;
    float _elapsed = 0.0f;
    std::uint64_t _startFrame = 0;
};

}  // namespace engine
