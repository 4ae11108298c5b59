// ScrollView: a rectangle that shows part of a taller content rectangle.
//
// The content is a RectTransform below the view; the vertical position is a
// fraction, 1 at the top and 0 at the bottom (clamped). Code sets it to show
// a row; input moves it by dragging (DragBy, then EndDrag with the release
// speed, after which the content glides on and slows down, stopping at the
// ends) and by the mouse wheel (Wheel).
//
// A view that `drivesContent` places its content every frame: the content
// is anchored to the view's top edge with its pivot at its own top, and its
// anchored y is the part of it scrolled past the top, (1 - position) x
// (content height - view height). Views that do not drive their content
// keep only the fraction. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/Ref.h"

namespace engine {

class ScrollView final : public Component {
public:
    // Speed kept per second of gliding (the rest is lost).
    static constexpr float kDecelerationRate = 0.135f;
    // Below this speed (units per second) gliding stops.
    static constexpr float kStopSpeed = 10.0f;
    // Units moved per wheel notch.
    static constexpr float kWheelStep = 60.0f;

    Ref<RectTransform> content;
    bool drivesContent = false;

    [[nodiscard]] float VerticalPosition() const { return _vertical; }
    // Clamped to [0, 1]; a value that is not a number counts as 0. Stops gliding.
    void SetVerticalPosition(float value) {
        _velocity = 0.0f;
        SetFraction(value);
    }

    // The distance the content can move: content height - view height (0 or more).
    [[nodiscard]] float ScrollRange() const;
    // The part of the content scrolled past the view's top, 0 .. ScrollRange().
    [[nodiscard]] float Offset() const { return (1.0f - _vertical) * ScrollRange(); }
    void SetOffset(float offset);

    // A finger or the mouse moved the content by `dy` units (positive: the
    // content moves up, showing what lies below). Stops gliding.
    void DragBy(float dy);
    // The drag ended moving at `velocity` units per second (same sign rule).
    void EndDrag(float velocity);
    // One wheel movement: `notches` up (positive) or down.
    void Wheel(float notches);
    [[nodiscard]] float Velocity() const { return _velocity; }

    // Places the content (when driven) and glides.
    void Step(float deltaTime);

protected:
    void Update(float deltaTime) override { Step(deltaTime); }

private:
    void SetFraction(float value) { _vertical = value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f); }
    void PlaceContent();

    float _vertical = 1.0f;
    float _velocity = 0.0f;
};

}  // namespace engine
