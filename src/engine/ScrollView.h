// ScrollView: a rectangle that shows part of a taller content rectangle.
//
// The content is a RectTransform below the view; the vertical position is a
// fraction, 1 at the top and 0 at the bottom (clamped). The renderer and
// input (later) move it; code sets it to show a row. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/Ref.h"

namespace engine {

class ScrollView final : public Component {
public:
    Ref<RectTransform> content;

    [[nodiscard]] float VerticalPosition() const { return _vertical; }
    // Clamped to [0, 1]; a value that is not a number counts as 0.
    void SetVerticalPosition(float value) { _vertical = value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f); }

private:
    float _vertical = 1.0f;
};

}  // namespace engine
