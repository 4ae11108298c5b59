// ScrollView: dragging, wheel and gliding of a vertical scroll view.
#include "engine/ScrollView.h"

#include <cmath>

#include "engine/GameObject.h"

namespace engine {

// Gives 0 when there is no view rectangle, no content, or content no taller than the view. Content
// 1000 high in a view of 400 gives 600.
float ScrollView::ScrollRange() const {
    const RectTransform* view = RectTransform::Of(GetGameObject());
    if (view == nullptr || content.Get() == nullptr) return 0.0f;
    const float range = content->Size().y - view->Size().y;
    return range > 0.0f ? range : 0.0f;
}

// Turns the offset into the stored fraction: with a range of 600, offset 150 gives 1 - 150/600 =
// 0.75. SetFraction clamps offsets beyond either end, and a range of 0 selects the top, which also
// avoids dividing by zero.
void ScrollView::SetOffset(float offset) {
    const float range = ScrollRange();
    SetFraction(range > 0.0f ? 1.0f - offset / range : 1.0f);
    PlaceContent();
}

void ScrollView::DragBy(float dy) {
    _velocity = 0.0f;
    SetOffset(Offset() + dy);
}

void ScrollView::EndDrag(float velocity) { _velocity = std::isfinite(velocity) ? velocity : 0.0f; }

// Wheeling up lowers the offset: one notch up moves offset 150 to 90.
void ScrollView::Wheel(float notches) {
    _velocity = 0.0f;
    if (std::isfinite(notches)) SetOffset(Offset() - notches * kWheelStep);
}

void ScrollView::Step(float deltaTime) {
    if (_velocity != 0.0f && deltaTime > 0.0f) {
        const float before = Offset();
        SetOffset(before + _velocity * deltaTime);
        const float after = Offset();
        // Raising the rate to the elapsed time makes the slowdown independent of frame length: two
        // steps of 0.5 s keep as much speed as one of 1 s.
        _velocity *= std::pow(kDecelerationRate, deltaTime);
        // At an end the content cannot move on: the glide stops there.
        if (std::fabs(_velocity) < kStopSpeed || (after == before)) _velocity = 0.0f;
    }
    // Runs without a glide too, so driven content follows size changes and SetVerticalPosition,
    // which only stores the fraction.
    PlaceContent();
}

void ScrollView::PlaceContent() {
    if (!drivesContent || content.Get() == nullptr) return;
    RectTransform& c = *content;
    c.anchorMin.y = c.anchorMax.y = 1.0f;
    c.pivot.y = 1.0f;
    c.anchoredPosition.y = Offset();
}

}  // namespace engine
