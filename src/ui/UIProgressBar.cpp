/*
 * Turns a fraction into the width and visibility of a fill rectangle.
 */
#include "ui/UIProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace ui {

void UIProgressBar::SetValue(float value) {
    engine::RectTransform* fill = _progress.Get();
    if (fill == nullptr) {
        engine::Log::Error("UIProgressBar '" + GetGameObject().Name() + "': SetValue without a fill rectangle");
        return;
    }
    // A fraction that is not a number counts as empty.
    const float fraction = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // With Min 0 and Max 200, 0.25 gives 50 and 1.5 is clamped to 200.
    const float width = Min + (Max - Min) * fraction;
    // NaN fails this comparison, so it switches the fill off.
    if (Min < Max) fill->GetGameObject().SetActive(value > Min);
    fill->SetWidth(width);
}

}  // namespace ui
