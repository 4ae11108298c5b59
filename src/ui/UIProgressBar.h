// UIProgressBar: a fill rectangle whose width follows a fraction.
//
// Carried by windows and widgets (the loading screen's start-up bar, the
// mission rows). SetValue(v) sets the fill's width to Min + (Max - Min) * v
// (v clamped to [0, 1]) and, when Min < Max, switches the fill's object on
// exactly when v > Min. That comparison is made with the raw fraction
// against Min as authored (with the usual Min of 0 it means "anything
// filled"). Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/RectTransform.h"
#include "engine/Ref.h"

namespace ui {

class UIProgressBar : public engine::Component {
public:
    engine::Ref<engine::RectTransform> _progress;   // the fill
    float Min = 0.0f;                              // fill width at 0
    float Max = 0.0f;                              // fill width at 1
    float testValue = 0.0f;                        // authoring aid; no effect

    void SetValue(float value);
};

}  // namespace ui
